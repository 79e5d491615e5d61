#include "platform/Assets.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/SafeFile.h"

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

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* err) {
    // Through the safe reader: a pipe or a device under a shipped file's name is refused, not
    // waited on for ever; links are followed, as an installed tree may hold them.
    constexpr size_t kCap = 64u << 20;  // far above any shipped file or system font
    return SafeFile::Read(path, out, kCap, err, true);
}

}  // namespace orb
