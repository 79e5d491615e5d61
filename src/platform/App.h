#pragma once
// Entry points of the shipped binary. Headless runs (scripts, demo, self-play) and windowed runs share
// the options; each mode lives in its own file.
#include <cstdint>
#include <string>
#include <vector>

namespace orb {

struct AppOptions {
    bool headless = false;
    bool render = false;        // --render: draw offscreen even when headless (real screenshots)
    std::string script;         // --script FILE
    std::string scene;          // --scene FILE: replaces build index 0
    std::string dataDir;        // --data-dir DIR (or ORBELLO_DATA_DIR)
    std::string record;         // --record FILE
    std::string replay;         // --replay FILE
    uint64_t seed = 1;          // --seed N
    int fps = 60;               // --fps N (headless frame rate)
    int screenW = 1080, screenH = 2340;  // --screen WxH
    bool adsFail = false;       // --ads-fail
    std::vector<std::string> validate;   // --validate [FILES]
    bool validateMode = false;
};

// The scenes of the build, by index; index 0 is the game scene.
std::vector<std::string> DefaultBuildScenes();
// Folder of shipped content: $ORB_ASSETS, else the source tree's assets/ baked in at build time.
std::string AssetsDir();
std::string AssetPath(const std::string& relative);
// Folder of the player's data: --data-dir, else $ORBELLO_DATA_DIR, else the platform's default.
std::string DataDirFor(const AppOptions& o);

int RunHeadless(const AppOptions& o);  // script/Headless
int RunWindowed(const AppOptions& o);  // render/WindowLoop

// Registers the game's component types; the shipped binary points it at the game's list before running.
inline void (*registerGameTypes)() = nullptr;

}  // namespace orb
