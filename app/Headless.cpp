// Headless runs of the shipped binary: a script, or the short demo when none is given.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/App.h"
#include "platform/Assets.h"
#include "platform/Boot.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/ScriptHooks.h"
#include "platform/World.h"
#include "platform/render/Renderer.h"
#include "platform/script/Recorder.h"
#include "platform/script/ScriptRunner.h"

namespace orb::app {
namespace {

constexpr double kDemoSeconds = 10;

// Leaves nothing behind for the leak checker, and closes the store so its last writes land. The
// offscreen GL context stays until the process ends: shutting it down unloads the GL driver, whose
// own allocations then read as leaks.
struct Teardown {
    ~Teardown() { Shutdown(); }
};

// The demo's pictures: one at the start, then one every two seconds of game time.
constexpr double kDemoShotEvery = 2;

}  // namespace

int RunHeadless(const AppOptions& o) {
    using namespace script;
    if (o.fps <= 0) {
        std::fprintf(stderr, "--fps must be positive\n");
        return kScriptError;
    }
    Script parsed;
    // The demo plays the shipped scene's demo script when there is one, on a store of its own in
    // memory: it starts where a first-time player does and leaves the player's progress alone.
    const std::string demoScript = AssetPath("demo/demo.orb");
    bool scriptedDemo = false;
    if (o.script.empty() && o.scene.empty() && std::filesystem::exists(demoScript)) {
        std::string err;
        scriptedDemo = LoadScript(demoScript, parsed, err);
        if (!scriptedDemo) {
            std::fprintf(stderr, "%s\nthe demo runs unscripted\n", err.c_str());
            parsed = Script{};
        }
    }
    if (!o.script.empty()) {
        std::string err;
        if (!LoadScript(o.script, parsed, err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return kScriptError;
        }
    }

    Teardown teardown;
    const std::string dataDir = DataDirFor(o);
    const double frame = 1.0 / o.fps;
    ScriptRunner runner(parsed, frame, std::cerr);
    Recorder recorder;
    BootOptions boot = BootFor(o);
    if (scriptedDemo) boot.dataDir.clear();
    // The unscripted demo is the only run here whose event log nobody reads.
    boot.eventsRead = scriptedDemo || !o.script.empty();
    // The demo still runs before the game has a scene of its own; a script needs one.
    const bool emptyDemo = o.script.empty() && o.scene.empty() && !std::filesystem::exists(boot.scenes[0]);
    boot.loadScene = !emptyDemo;
    uint64_t seed = o.seed;
    bool rendering = false;
    boot.beforeScene = [&] {
        seed = runner.ApplyPreamble(o.seed);
        Random::Seed(seed);
        // After the modules' own hooks, so screenshots are the rendered picture.
        if (o.render) {
            rendering = Renderer::Get().InitOffscreen(o.screenW, o.screenH);
            if (!rendering) std::fprintf(stderr, "--render: %s; running without pictures\n", Renderer::Get().lastError().c_str());
        }
        if (o.record.empty()) return true;
        std::string err;
        if (!recorder.Start(o.record, {seed, o.fps, o.scene, o.screenW, o.screenH}, err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return false;
        }
        runner.onReseed = [&recorder](uint64_t s) { recorder.Reseeded(s); };
        return true;
    };
    if (emptyDemo) std::printf("no scene at %s yet; running the demo on an empty world\n", boot.scenes[0].c_str());
    std::vector<std::string> errors;
    if (!Boot(boot, errors)) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return kScriptError;
    }
    if (o.adsFail) {
        if (ScriptHooks::adsFail) ScriptHooks::adsFail(true);
        else std::fprintf(stderr, "--ads-fail: the adverts module is not running; ignored\n");
    }

    // Closes the recording however the run ends; a failed write is an error of the run.
    auto finish = [&recorder](int rc) {
        std::string err;
        bool ok = recorder.Finish(err);
        if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
        return ok || rc != kPassed ? rc : kScriptError;
    };
    if (!o.script.empty()) return finish(runner.Run());

    std::string shotDir;
    if (rendering && ScriptHooks::screenshot) {
        std::error_code ec;
        shotDir = (std::filesystem::path(dataDir) / "demo").string();
        std::filesystem::create_directories(shotDir, ec);
        std::printf("demo screenshots go to %s\n", shotDir.c_str());
    }
    const int frames = static_cast<int>(kDemoSeconds * o.fps + 0.5);
    const int shotEvery = std::max(1, static_cast<int>(kDemoShotEvery * o.fps + 0.5));
    int shots = 0;
    auto shoot = [&](int64_t k) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05lld.png", static_cast<long long>(k));
        std::string err;
        if (ScriptHooks::screenshot(shotDir + name, err)) ++shots;
        else std::fprintf(stderr, "demo screenshot: %s\n", err.c_str());
    };
    if (scriptedDemo) {
        if (!shotDir.empty()) {
            shoot(0);
            runner.onFrame = [&] {
                if (Time::frameCount % shotEvery == 0) shoot(Time::frameCount);
            };
        }
        int rc = finish(runner.Run());
        if (!shotDir.empty() && Time::frameCount % shotEvery != 0) shoot(Time::frameCount);
        std::printf("headless demo (%s): %lld frames, %.1f s of game time", demoScript.c_str(),
                    static_cast<long long>(Time::frameCount), Time::time);
        if (!shotDir.empty()) std::printf(", %d screenshots", shots);
        std::printf("\n");
        if (rc != kPassed) std::fprintf(stderr, "the demo script stopped early\n");
        return rc;
    }
    for (int k = 0; k <= frames; ++k) {
        if (!shotDir.empty() && k % shotEvery == 0) shoot(k);
        if (k < frames) Engine::Get().Frame(frame);
    }
    std::printf("headless demo: %d frames, %.1f s of game time", frames, Time::time);
    if (!shotDir.empty()) std::printf(", %d screenshots", shots);
    std::printf("\n");
    return finish(kPassed);
}

}  // namespace orb::app
