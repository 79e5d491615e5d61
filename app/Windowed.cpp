// The player's window: the game's frame loop on screen, and --replay / --record around it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "app/App.h"
#include "platform/LiveLoop.h"
#include "game/Product.h"
#include "platform/Assets.h"
#include "platform/Boot.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/audio/Audio.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/script/Recorder.h"
#include "platform/script/ScriptRunner.h"
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include "platform/web/Page.h"
#endif

namespace orb::app {

namespace {

// A phone's proportions; the window's size follows the display's.
constexpr int kWindowW = 540, kWindowH = 1170;
constexpr int kMinWindowW = 180, kMinWindowH = 390;

}  // namespace

Window::Config WindowConfig() {
    return {game::kName, kWindowW, kWindowH, kMinWindowW, kMinWindowH, AssetPath("icons/icon_128.png")};
}

#if defined(__EMSCRIPTEN__)
namespace {

// In a page the browser runs the frames, one an animation frame; main has returned to it by the
// first one, so the loop's state lives on the heap, as long as the page does.
struct PageLoop {
    Window window;
    double lastMs = 0;  // emscripten_get_now() of the last frame run
};

void PageFrame(void* arg) {
    PageLoop& loop = *static_cast<PageLoop*>(arg);
    loop.window.Pump();
    const double now = emscripten_get_now();
    // A hidden page (another tab, a locked phone) stands still as a minimised window does, and
    // takes up where it was rather than catch up.
    if (web::PageHidden()) {
        loop.lastMs = now;
        return;
    }
    const double dt = std::clamp((now - loop.lastMs) / 1000.0, 1.0 / 240, 1.0 / 15);
    loop.lastMs = now;
    Engine::Get().Frame(dt);
    loop.window.Present();
    web::FrameShown();
}

}  // namespace

int RunWindowed(const AppOptions& o) {
    if (!o.replay.empty() || !o.record.empty()) {
        std::fprintf(stderr, "%s: --record and --replay need the desktop game; the browser plays live only\n", game::kName);
        return 2;
    }
    std::string err;
    BootOptions boot = BootFor(o);
    boot.eventsRead = false;  // nothing reads the page's event log: it keeps only its latest events
    Screen::width = o.screenW;
    Screen::height = o.screenH;
    auto* loop = new PageLoop;  // never freed: the page ends with its tab
    if (loop->window.Open({game::kName, kWindowW, kWindowH, kMinWindowW, kMinWindowH}, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    std::printf("%s\n", Renderer::Get().DescribeContext().c_str());
    std::vector<std::string> errors;
    if (!Boot(boot, errors)) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 2;
    }
    loop->lastMs = emscripten_get_now();
    // 0 frames a second: the browser's animation frame. Does not return.
    emscripten_set_main_loop_arg(PageFrame, loop, 0, 1);
    return 0;
}
#else
int RunWindowed(const AppOptions& o) {
    // Runs before the window goes (declared after it), while the GL context still exists.
    struct Teardown {
        ~Teardown() {
            Renderer::Get().Shutdown();
            Shutdown();
        }
    };
    std::string err;
    // --replay: the script drives the frames and the window shows them; --record writes the session.
    // Both run at a fixed 1/fps step so frame counts are the whole timing.
    script::Script replay;
    if (!o.replay.empty() && !script::LoadScript(o.replay, replay, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 2;
    }
    const bool fixedStep = !o.replay.empty() || !o.record.empty();
    script::ScriptRunner runner(replay, 1.0 / o.fps, std::cerr);
    script::Recorder recorder;
    BootOptions boot = BootFor(o);
    // The letterbox is worked out from the canvas size as the window opens.
    Screen::width = o.screenW;
    Screen::height = o.screenH;
    Window window;
    if (window.Open(WindowConfig(), err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    Teardown teardown;
    Log::Info(Renderer::Get().DescribeContext());
    // A replay opens no store: it runs on the settings its script seeds, in memory, so it starts as the
    // session did and leaves the player's progress alone.
    if (!o.replay.empty()) boot.dataDir.clear();
    // A replay's script reads the event log; a game played in the window keeps only its latest events.
    boot.eventsRead = !o.replay.empty();
    boot.beforeScene = [&] {
        if (!o.replay.empty()) Random::Seed(runner.ApplyPreamble(o.seed));
        if (o.record.empty()) return true;
        std::string rerr;
        if (!recorder.Start(o.record, {o.seed, o.fps, o.scene, o.screenW, o.screenH}, rerr)) {
            std::fprintf(stderr, "%s\n", rerr.c_str());
            return false;
        }
        return true;
    };
    std::vector<std::string> errors;
    if (!Boot(boot, errors)) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    if (!o.replay.empty()) {
        auto nextFrame = Clock::now();
        auto pace = [&] {
            nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.fps));
            const auto now = Clock::now();
            if (nextFrame > now) std::this_thread::sleep_until(nextFrame);
            else nextFrame = now;  // behind: carry on rather than rush to catch up
        };
        // The player's keys and pointer stay out of the replayed session: Pump(false) passes them to nothing.
        bool shown = true;
        runner.onFrame = [&] {
            if (!shown) return;
            window.Present();
            shown = window.Pump(false);
            // Put away, the replay waits, silent, for the window to come back. The replayed game keeps
            // to its script: the viewer's spells away are not its own (no `app` events).
            if (shown && window.background()) {
                Audio::Hold(true);
                while (shown && window.background() && !Application::quitRequested()) {
                    window.Wait(LiveLoop::kBackgroundWaitMs);
                    shown = window.Pump(false);
                }
                Audio::Hold(false);
                nextFrame = Clock::now();
            }
            if (shown) pace();
            else std::fprintf(stderr, "replay: the window was closed; the rest of the script runs unseen\n");
        };
        return runner.Run();
    }

    LiveLoop loop({[&] { return window.Pump(); }, [&] { window.Present(); }, [&](int ms) { window.Wait(ms); },
                   [](Clock::time_point t) { std::this_thread::sleep_until(t); }, [] { return Clock::now(); }, window.vsync()},
                  fixedStep ? o.fps : 0);
    while (loop.Step()) {
    }
    if (!o.record.empty()) {
        std::string rerr;
        const bool ok = recorder.Finish(rerr);
        if (!rerr.empty()) std::fprintf(stderr, "%s\n", rerr.c_str());
        if (!ok) return 2;
        std::printf("recorded to %s\n", o.record.c_str());
    }
    return 0;
}
#endif

}  // namespace orb::app
