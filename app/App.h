#pragma once
// The shipped binary's runs. Headless runs (scripts, the demo) and windowed runs share the options;
// each lives in its own file.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Boot.h"
#include "platform/render/Window.h"

namespace orb::app {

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

// The game's boot for these options: seed, screen, the store in the player's data folder (--data-dir,
// else $ORBELLO_DATA_DIR, else the platform's) and --scene in place of the game's scenes.
BootOptions BootFor(const AppOptions& o);
// The player's data folder for these options.
std::string DataDirFor(const AppOptions& o);

// The game's files, for a run without $ORB_ASSETS: share/orbello under an installed binary's prefix
// (<prefix>/bin/orbello), else assets/ beside the binary, where a build tree links them. The first
// that holds the game scene is chosen; "" when neither does, and `looked` lists where it looked.
// In the browser the one place is /assets, where the page packs them.
std::string LocateAssets(std::vector<std::string>& looked);

// The player's window: the game's title and icon, a phone's proportions.
Window::Config WindowConfig();  // Windowed.cpp

int RunHeadless(const AppOptions& o);  // Headless.cpp
int RunWindowed(const AppOptions& o);  // Windowed.cpp

}  // namespace orb::app
