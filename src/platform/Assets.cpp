#include "platform/Assets.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orb {

namespace {
std::string& Chosen() {
    static std::string dir;  // for the whole run
    return dir;
}
}  // namespace

std::string AssetsDir() {
    if (const char* e = std::getenv("ORB_ASSETS"); e && *e) return e;
    if (!Chosen().empty()) return Chosen();
    const std::string exe = ExecutableDir();
    return exe.empty() ? "assets" : exe + "/assets";
}

std::string AssetPath(const std::string& relative) { return AssetsDir() + "/" + relative; }

void SetAssetsDir(const std::string& dir) { Chosen() = dir; }

std::string ExecutableDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace orb
