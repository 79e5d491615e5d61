// Headless runs of the shipped binary: a script, or the short demo when none is given.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/App.h"
#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/Input.h"
#include "platform/PlatformTypes.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/ScriptHooks.h"
#include "platform/Sequence.h"
#include "platform/Settings.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/script/ScriptRunner.h"

namespace orb {
namespace {

constexpr double kDemoSeconds = 10;

std::string DataDirFor(const AppOptions& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    if (const char* e = std::getenv("ORBELLO_DATA_DIR"); e && *e) return e;
    return Settings::DefaultDataDir();
}

void ResetEngine() {
    World::Get().Clear();
    Input::Reset();
    Scheduler::Clear();
    Tweens::Clear();
    EventLog::Clear();
    Engine::Get().Reset();
}

// Leaves nothing behind for the leak checker, and closes the store so its last writes land.
struct Teardown {
    ~Teardown() {
        ResetEngine();
        Settings::Close();
    }
};

}  // namespace

int RunHeadless(const AppOptions& o) {
    using namespace script;
    if (!o.record.empty() || !o.replay.empty()) {
        std::fprintf(stderr, "--record and --replay are not available yet\n");
        return kScriptError;
    }
    if (o.fps <= 0) {
        std::fprintf(stderr, "--fps must be positive\n");
        return kScriptError;
    }
    Script parsed;
    if (!o.script.empty()) {
        std::ifstream in(o.script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read script\n", o.script.c_str());
            return kScriptError;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        parsed = Parse(ss.str());
        if (!parsed.errors.empty()) {
            for (const auto& e : parsed.errors) std::fprintf(stderr, "%s: %s\n", o.script.c_str(), e.Format().c_str());
            return kScriptError;
        }
    }

    Teardown teardown;
    ResetEngine();
    // Scripts tap and point in any scene, whether or not a component has asked for input yet.
    Input::Install();
    Screen::width = o.screenW;
    Screen::height = o.screenH;
    Settings::Open(DataDirFor(o));
    const double frame = 1.0 / o.fps;
    ScriptRunner runner(parsed, frame, std::cerr);
    Random::Seed(runner.ApplyPreamble(o.seed));

    RegisterPlatformTypes();
    if (registerGameTypes) registerGameTypes();
    World& w = World::Get();
    w.SetBuildScenes(o.scene.empty() ? DefaultBuildScenes() : std::vector<std::string>{o.scene});
    // The demo still runs before the game has a scene of its own; a script needs one.
    const bool emptyDemo = o.script.empty() && o.scene.empty() && !std::filesystem::exists(w.BuildScenes()[0]);
    if (emptyDemo) {
        std::printf("no scene at %s yet; running the demo on an empty world\n", w.BuildScenes()[0].c_str());
    } else {
        std::vector<std::string> errors;
        if (!w.LoadSceneNow(0, &errors)) {
            for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
            if (errors.empty()) std::fprintf(stderr, "%s: cannot load scene\n", w.BuildScenes()[0].c_str());
            return kScriptError;
        }
    }
    if (o.adsFail) {
        if (ScriptHooks::adsFail) ScriptHooks::adsFail(true);
        else std::fprintf(stderr, "--ads-fail: the adverts module is not running; ignored\n");
    }

    if (!o.script.empty()) return runner.Run();

    const int frames = static_cast<int>(kDemoSeconds * o.fps + 0.5);
    for (int k = 0; k < frames; ++k) Engine::Get().Frame(frame);
    std::printf("headless demo: %d frames, %.1f s of game time\n", frames, Time::time);
    return kPassed;
}

}  // namespace orb
