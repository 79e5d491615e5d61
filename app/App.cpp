/*
 * Turns the command-line options into the settings a run boots with, and finds the folder holding
 * the game's files by testing candidates in order.
 */
#include "app/App.h"

#include <filesystem>
#include <system_error>

#include "game/Product.h"
#include "platform/Assets.h"

namespace orb::app {

std::string DataDirFor(const AppOptions& o) { return game::DataDir(o.dataDir); }

std::string LocateAssets(std::vector<std::string>& looked) {
#if defined(__EMSCRIPTEN__)
    // The page packs them at /assets; the node build has no binary of its own to look beside.
    const std::vector<std::filesystem::path> places = {"/assets"};
#else
    const std::filesystem::path exe = ExecutableDir();
    if (exe.empty()) return "";
    // For a binary in /usr/bin the first place is under /usr/share, the second is /usr/bin/assets.
    const std::vector<std::filesystem::path> places = {exe.parent_path() / "share" / game::kCommand, exe / "assets"};
#endif
    for (const std::filesystem::path& dir : places) {
        const std::filesystem::path d = dir.lexically_normal();
        std::error_code ec;
        // With the error code passed, an unreadable folder counts as a miss instead of throwing.
        if (std::filesystem::is_regular_file(d / "scenes" / "game.json", ec)) return d.string();
        looked.push_back(d.string());
    }
    return "";
}

BootOptions BootFor(const AppOptions& o) {
    BootOptions b = game::GameBoot();
    b.seed = o.seed;
    b.dataDir = DataDirFor(o);
    b.screenW = o.screenW;
    b.screenH = o.screenH;
    // Replaces the whole list, so index 0 is the given file.
    if (!o.scene.empty()) b.scenes = {o.scene};
    return b;
}

}  // namespace orb::app
