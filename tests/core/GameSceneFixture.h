#pragma once
// The real game scene, loaded through World, with a fresh store in a temporary folder. Frames are
// driven by Engine::Frame; the pointer is injected at screen points that the main camera projects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/GameTypes.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "core/VibrationManager.h"
#include "platform/Camera.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/PlatformTypes.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/physics/Colliders.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/physics/RigidBody.h"
#include "platform/services/Ads.h"
#include "platform/services/GameServices.h"
#include "platform/ui/UI.h"
#include "support/EngineFixture.h"

namespace orb {

// The controller's internal steps, for tests that start a level without the menus.
struct MagnetGameControllerProbe {
    MagnetGameController& c;
    void SetMagnetsInPlace(int limit, int count) { c.SetMagnetsInPlace(limit, count); }
    void PickMagnet(GameObject* o) { c.PickMagnet(o); }
    void PlaceMagnet(GameObject* o, Vec3 pos) { c.PlaceMagnet(o, pos); }
    void StartMoveBack(bool x) { c.StartCoroutine(c.MoveBack(x)); }
    GameObject* current() const { return c.currentSelectedMagnet.get(); }
    int& temp() { return c.temp; }
    bool& isCompleted() { return c.isCompleted; }
    bool& isFirstPlayer() { return c.isFirstPlayer; }
    bool& isSecondPlayer() { return c.isSecondPlayer; }
    bool& canFirstPick() { return c.canFirstPick; }
    bool& matchDecided() { return c.matchDecided; }
    Vec3& handStartPos() { return c.handStartPos; }
};

namespace test {

inline std::string GameScenePath() { return std::string(ORB_ASSETS_DIR) + "/scenes/game.json"; }

class GameScene : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        RegisterGameTypes();
        Input::Reset();
        UI::Reset();
        GameServices::Reset();
        dir_ = std::filesystem::temp_directory_path() /
               ("orb_core_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Settings::Open(dir_.string());
        VibrationManager::Instance().isVibrate = true;
        World::Get().SetBuildScenes({GameScenePath()});
    }
    void TearDown() override {
        EngineFixture::TearDown();
        GameServices::Reset();
        Settings::Close();
        std::filesystem::remove_all(dir_);
    }

    // Builds the scene and runs its first frame (Starts).
    void Load() {
        std::vector<std::string> errors;
        ASSERT_TRUE(World::Get().LoadSceneNow(0, &errors)) << (errors.empty() ? "" : errors.front());
        Frames(1, fps_);
        ASSERT_TRUE(GameManager::i);
        ASSERT_TRUE(MagnetGameController::i);
    }

    // As Load, for a player who answered the advertising question on an earlier run, so the board
    // is not covered by it.
    void LoadForPlay() {
        Ads::RecordConsent(true);
        Load();
    }

    GameManager& gm() { return *GameManager::i; }
    MagnetGameController& mc() { return *MagnetGameController::i; }
    MagnetGameControllerProbe probe() { return {mc()}; }
    static Magnet* M(GameObject* g) { return g->GetComponent<Magnet>(); }
    static RigidBody* Body(GameObject* g) { return g->GetComponent<RigidBody>(); }
    GameObject* SoloMagnet(int k) { return mc().userMagnets.at(k).get(); }

    // A solo level as the level flow leaves it just before the tray fill-in: level record `level`,
    // board shown, hands slid in, counts set. `firstTime` mirrors the stored "isFirstTime".
    void PrepareSolo(int level, bool firstTime = false) {
        gm().modes = GameManager::Mode::Solo;
        gm().LevelCounter = level;
        MagnetGameController& c = mc();
        LeaveMenu();
        c.isFirstTime = firstTime;
        c.counter = 0;
        c.numberOfMagnets = gm().levels.at(level).numberOfMagnets;
        probe().temp() = c.numberOfMagnets;
        for (GameObject* h : {c.Hand.get(), c.Hand1.get()}) {
            Vec3 p = h->transform()->localPosition();
            h->transform()->SetLocalPosition({p.x, p.y, -9});
        }
        probe().handStartPos() = c.Hand->transform()->position();
    }

    // The menu is gone and the board is shown, as every mode's start leaves them.
    void LeaveMenu() {
        if (mc().MainMenu) mc().MainMenu->SetActive(false);
        if (mc().board) mc().board->SetActive(true);
    }

    // Prepares a solo level and fills its tray; returns when input is live.
    void StartSolo(int level, bool firstTime = false) {
        PrepareSolo(level, firstTime);
        probe().SetMagnetsInPlace(mc().numberOfMagnets, 0);
        for (int k = 0; k < 2000 && !mc().canPlay; ++k) Frames(1, fps_);
        ASSERT_TRUE(mc().canPlay);
    }

    Vec2 ScreenOf(Vec3 world) {
        auto p = Camera::main()->WorldToScreenPoint(world);
        EXPECT_TRUE(p.has_value());
        return p.value_or(Vec2{});
    }
    void Press(Vec3 world) { Input::Inject(ScreenOf(world), PointerAction::Press); }
    void MoveTo(Vec3 world) { Input::Inject(ScreenOf(world), PointerAction::Move); }
    void Release(Vec3 world) { Input::Inject(ScreenOf(world), PointerAction::Release); }
    // A magnet's middle: its origin is its underside.
    static Vec3 Middle(GameObject* g) { return g->transform()->position() + Vec3{0, 0.12f, 0}; }

    // Runs frames, for at most 200, until a magnet is held (or no longer held); false if it never is.
    bool WaitUntilHeld(bool held) {
        for (int k = 0; k < 200 && mc().selectMagnet != held; ++k) Frames(1, fps_);
        return mc().selectMagnet == held;
    }
    // Picks with a tap on the tray magnet and waits for the hand to arrive (a magnet is then held).
    void PickByTap(GameObject* magnet) {
        Press(Middle(magnet));
        Frames(1, fps_);
        Release(Middle(magnet));
        ASSERT_TRUE(WaitUntilHeld(true)) << "no magnet held";
    }
    // Drops the held magnet with a press and release on the board point and waits for the landing.
    void DropAt(Vec3 boardPoint) {
        Press(boardPoint);
        Frames(1, fps_);
        Release(boardPoint);
        Frames(1, fps_);
        ASSERT_TRUE(WaitUntilHeld(false)) << "the magnet is still held";
    }
    // Picks and places through the controller's own calls, bypassing the pointer, and waits for the landing.
    void PickAndPlace(GameObject* magnet, Vec3 pos) {
        probe().PickMagnet(magnet);
        ASSERT_TRUE(WaitUntilHeld(true)) << "no magnet held";
        probe().PlaceMagnet(magnet, pos);
        ASSERT_TRUE(WaitUntilHeld(false)) << "the magnet is still held";
    }
    void RunSeconds(double s) {
        int n = static_cast<int>(s * fps_ + 0.5);
        Frames(n, fps_);
    }

    static size_t CountEvents(const std::string& kind, const std::string& key = "", const Json& value = nullptr, size_t from = 0) {
        size_t n = 0;
        const auto& all = EventLog::All();
        for (size_t k = from; k < all.size(); ++k) {
            const Json& e = all[k];
            if (e.value("kind", "") != kind) continue;
            if (!key.empty() && (!e.contains(key) || e[key] != value)) continue;
            ++n;
        }
        return n;
    }

    double fps_ = 60;
    std::filesystem::path dir_;
};

}  // namespace test
}  // namespace orb
