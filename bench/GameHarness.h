#pragma once
// The shipped game scene run headless for the benchmarks: the start-up the binary's headless mode
// does, a store in a fresh folder, and taps at world points, objects and buttons as a player's finger
// would give them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/MagnetGameController.h"
#include "game/Product.h"
#include "menus/AdsHandler.h"
#include "platform/Assets.h"
#include "platform/Boot.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/Settings.h"
#include "platform/Transform.h"
#include "platform/World.h"
#include "platform/services/Ads.h"
#include "platform/ui/UI.h"

namespace orb::bench {

// A folder under $ORB_BENCH_DIR, $TMPDIR or /tmp, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const char* stem) {
        const char* base = std::getenv("ORB_BENCH_DIR");
        if (!base) base = std::getenv("TMPDIR");
        std::string tmpl = (std::filesystem::path(base ? base : "/tmp") / (std::string(stem) + "_XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The game scene, booted as `orbello --headless` boots it, for a returning player (the advertising
// question answered on an earlier run). Frames are 1/fps seconds of game time.
class Game {
public:
    // `beforeScene` runs with the store open, before the scene is built (stored settings to start from).
    explicit Game(uint64_t seed, const std::function<void()>& beforeScene = {}, double fps = 60)
        : store_("orb_bench_store"), frame_(1.0 / fps) {
        BootOptions boot = game::GameBoot();
        boot.seed = seed;
        boot.dataDir = store_.path.string();
        boot.beforeScene = [&beforeScene] {
            Ads::RecordConsent(true);
            // The advert clock lives across reloads in a process; every run here starts as a new process.
            AdsHandler::timeStore = 0;
            if (beforeScene) beforeScene();
            return true;
        };
        std::vector<std::string> errors;
        if (!Boot(boot, errors)) {
            for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
            std::exit(2);
        }
    }
    ~Game() { Shutdown(); }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    double frameSeconds() const { return frame_; }
    void Frame() { Engine::Get().Frame(frame_); }
    void Frames(int n) {
        for (int k = 0; k < n; ++k) Frame();
    }
    void Seconds(double s) { Frames(static_cast<int>(s / frame_ + 0.5)); }
    // Runs frames until `done` holds or `timeout` seconds of game time have passed.
    template <class F>
    bool Until(F done, double timeout) {
        for (int k = 0, n = static_cast<int>(timeout / frame_); k < n; ++k) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    static MagnetGameController& mc() { return *MagnetGameController::i; }

    // Press, one frame, release, one frame: the tap has been handled when this returns.
    void Tap(Vec2 screen) {
        Input::Inject(screen, PointerAction::Press);
        Frame();
        Input::Inject(screen, PointerAction::Release);
        Frame();
    }
    static std::optional<Vec2> ScreenOf(Vec3 world) {
        Camera* cam = Camera::main();
        return cam ? cam->WorldToScreenPoint(world) : std::nullopt;
    }
    bool TapWorld(Vec3 world) {
        auto p = ScreenOf(world);
        if (p) Tap(*p);
        return p.has_value();
    }
    bool TapPath(const std::string& path) {
        GameObject* g = World::Get().FindByPath(path);
        auto p = g && ScriptHooks::objectPoint ? ScriptHooks::objectPoint(g) : std::nullopt;
        if (p) Tap(*p);
        return p.has_value();
    }
    bool TapButton(const std::string& type, const std::string& method) {
        std::string err;
        auto p = UI::ButtonPoint(type, method, err);
        if (p) Tap(*p);
        return p.has_value();
    }

private:
    TempDir store_;
    double frame_;
};

}  // namespace orb::bench
