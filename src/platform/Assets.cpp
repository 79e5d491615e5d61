#include "platform/Assets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0)) return false;  // a folder opens, but has no size to read
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace orb
