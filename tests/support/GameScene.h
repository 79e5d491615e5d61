#pragma once
// The real game scene, booted as the game boots and loaded through World, with a fresh store in a temporary folder and the audio
// device off. Frames are driven by Engine::Frame at the test's frame rate (fps_); the pointer is
// injected at screen points that the main camera projects. The controller's internal steps are
// reached through the probe, for tests that start a level without the menus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "core/VibrationManager.h"
#include "game/Product.h"
#include "menus/AdsHandler.h"
#include "platform/Assets.h"
#include "platform/Boot.h"
#include "platform/Camera.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/RigidBody.h"
#include "platform/services/Ads.h"
#include "platform/ui/UI.h"
#include "support/EngineFixture.h"

namespace orb {

// The controller's private steps and state, named as the controller names them.
struct MagnetGameControllerProbe {
    MagnetGameController& c;
    void SetMagnetsInPlace(int limit, int count) { c.SetMagnetsInPlace(limit, count); }
    void PickMagnet(GameObject* o) { c.PickMagnet(o); }
    void PlaceMagnet(GameObject* o, Vec3 pos) { c.PlaceMagnet(o, pos); }
    void SelectRandomMagnet() { c.SelectRandomMagnet(); }
    void CheckRaycastAndPlaceMagnet() { c.CheckRaycastAndPlaceMagnet(); }
    void StartMoveBack(bool x) { c.StartCoroutine(c.MoveBack(x)); }
    void LevelComplete(bool x) { c.StartCoroutine(c.LevelComplete(x)); }
    GameObject* current() const { return c.currentSelectedMagnet.get(); }
    void setCurrent(GameObject* g) { c.currentSelectedMagnet = g; }
    int& temp() { return c.temp; }
    bool& isCompleted() { return c.isCompleted; }
    bool& isFirstPlayer() { return c.isFirstPlayer; }
    bool& isSecondPlayer() { return c.isSecondPlayer; }
    bool& canFirstPick() { return c.canFirstPick; }
    bool& canSecondPick() { return c.canSecondPick; }
    bool& isTurn() { return c.isTurn; }
    bool& matchDecided() { return c.matchDecided; }
    float timeLeft() const { return c.timeLeft; }
    int& randomNoForAI() { return c.randomNoForAI; }
    Vec3& handStartPos() { return c.handStartPos; }
};

namespace test {

inline std::string GameScenePath() { return AssetPath("scenes/game.json"); }

// First frame (after `from`) on which a wait of `seconds` started in frame `from` resumes, by the
// scheduler's rule: frames are 1/fps long and the wait ends when the time since it began reaches
// `seconds` (1e-6 s tolerance).
inline int64_t WaitEnds(int64_t from, double seconds, double fps) {
    int64_t f = from + 1;
    while ((f - from) / fps < seconds - 1e-6) ++f;
    return f;
}

inline std::string FpsName(const ::testing::TestParamInfo<double>& info) {
    return std::to_string(static_cast<int>(info.param)) + "fps";
}

class GameScene : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir_ = std::filesystem::temp_directory_path() / ("orb_scene_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Booted as the game is, but the scene is built by Load, once the test has set up its store.
        BootOptions boot = game::GameBoot();
        boot.dataDir = dir_.string();
        boot.scenes = {GameScenePath()};
        boot.loadScene = false;
        boot.beforeScene = [] {
            Audio::SetDeviceEnabled(false);
            AdsHandler::timeStore = 0;
            VibrationManager::Instance().isVibrate = true;
            return true;
        };
        std::vector<std::string> errors;
        ASSERT_TRUE(Boot(boot, errors)) << (errors.empty() ? "" : errors.front());
    }
    void TearDown() override {
        EngineFixture::TearDown();
        AdsHandler::timeStore = 0;
        Settings::Close();
        std::filesystem::remove_all(dir_);
    }

    // Builds the scene and runs its first frame (Starts). The first start's consent question is left up.
    void Load() {
        std::vector<std::string> errors;
        ASSERT_TRUE(World::Get().LoadSceneNow(0, &errors)) << (errors.empty() ? "" : errors.front());
        Frame();
        ASSERT_TRUE(GameManager::i);
        ASSERT_TRUE(MagnetGameController::i);
    }
    // As Load, then answers the consent question the first start asks, so that taps reach the
    // screens below it.
    void LoadAnswered(bool consent = true) {
        Load();
        if (AdsHandler::Instance && AdsHandler::Instance->consentQuestion &&
            AdsHandler::Instance->consentQuestion->activeInHierarchy())
            AdsHandler::Instance->OnConsentAnswered(consent);
    }
    // As Load, for a player who answered the consent question on an earlier run, so the board is
    // never covered by it.
    void LoadForPlay() {
        Ads::RecordConsent(true);
        Load();
    }

    GameManager& gm() { return *GameManager::i; }
    MagnetGameController& mc() { return *MagnetGameController::i; }
    MagnetGameControllerProbe probe() { return {mc()}; }
    static Magnet* M(GameObject* g) { return g->GetComponent<Magnet>(); }
    static RigidBody* Body(GameObject* g) { return g->GetComponent<RigidBody>(); }
    static float ScaleX(const Ref<GameObject>& g) { return g->transform()->localScale().x; }
    GameObject* SoloMagnet(int k) { return mc().userMagnets.at(k).get(); }

    // --- Time: frames of 1/fps_ s ---
    void Frame() { Engine::Get().Frame(1.0 / fps_); }
    void Frames(int n) { EngineFixture::Frames(n, fps_); }
    void Frames(int n, double fps) { EngineFixture::Frames(n, fps); }
    // Whole frames until at least `s` seconds have passed (the scheduler's rule).
    void RunSeconds(double s) { Frames(static_cast<int>(std::ceil(s * fps_ - 1e-6))); }
    // Runs frames until `done` holds (checked before each frame); false after `limitSeconds` of frames.
    template <class F>
    bool RunUntil(F done, double limitSeconds = 30) {
        const int n = static_cast<int>(limitSeconds * fps_);
        for (int k = 0; k < n; ++k) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    // --- A solo level without the menus ---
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
        ASSERT_TRUE(RunUntil([&] { return mc().canPlay; }, 2000 / fps_)) << "the tray never opened for input";
    }

    // --- The pointer and the hand ---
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
    bool WaitUntilHeld(bool held) { return RunUntil([&] { return mc().selectMagnet == held; }, 200 / fps_); }
    // Picks with a tap on the tray magnet and waits for the hand to arrive (a magnet is then held).
    void PickByTap(GameObject* magnet) {
        Press(Middle(magnet));
        Frame();
        Release(Middle(magnet));
        ASSERT_TRUE(WaitUntilHeld(true)) << "no magnet held";
    }
    // Drops the held magnet with a press and release on the board point and waits for the landing.
    void DropAt(Vec3 boardPoint) {
        Press(boardPoint);
        Frame();
        Release(boardPoint);
        Frame();
        ASSERT_TRUE(WaitUntilHeld(false)) << "the magnet is still held";
    }
    // Picks and places at `pos` through the controller's own calls, bypassing the pointer, and waits
    // for the landing.
    void PickAndPlace(GameObject* magnet, Vec3 pos) {
        ASSERT_NE(magnet, nullptr);
        probe().PickMagnet(magnet);
        ASSERT_TRUE(WaitUntilHeld(true)) << "no magnet held";
        probe().PlaceMagnet(magnet, pos);
        ASSERT_TRUE(WaitUntilHeld(false)) << "the magnet is still held";
    }
    // As PickAndPlace, dropping just above a point on the board's top.
    void PickAndDrop(GameObject* magnet, Vec3 boardPoint) { PickAndPlace(magnet, boardPoint + Vec3{0, 0.05f, 0}); }
    // The first magnet in a tray, in slot order.
    static GameObject* TrayMagnet(const std::vector<Ref<GameObject>>& slots) {
        for (const auto& s : slots)
            if (s && s->transform()->childCount() > 0) return s->transform()->GetChild(0)->gameObject();
        return nullptr;
    }

    // --- The event log ---
    static bool Matches(const Json& e, const std::string& kind, const std::string& key, const Json& value) {
        return e.value("kind", "") == kind && (key.empty() || (e.contains(key) && e[key] == value));
    }
    // Matching events at or after index `from`.
    static size_t CountEvents(const std::string& kind, const std::string& key = "", const Json& value = nullptr,
                              size_t from = 0) {
        size_t n = 0;
        const auto& all = EventLog::All();
        for (size_t k = from; k < all.size(); ++k) n += Matches(all[k], kind, key, value);
        return n;
    }
    // Matching events recorded before the first reload (a reload's new scene reports the score again).
    static size_t CountBeforeReload(const std::string& kind, const std::string& key = "", const Json& value = nullptr) {
        size_t n = 0;
        for (const Json& e : EventLog::All()) {
            if (e.value("kind", "") == "reload") break;
            n += Matches(e, kind, key, value);
        }
        return n;
    }
    // Frame of the first matching event at or after index `from`, or -1.
    static int64_t EventFrame(const std::string& kind, const std::string& key, const Json& value, size_t from = 0) {
        const auto& all = EventLog::All();
        for (size_t k = from; k < all.size(); ++k)
            if (Matches(all[k], kind, key, value)) return all[k]["frame"].get<int64_t>();
        return -1;
    }

    double fps_ = 60;
    std::filesystem::path dir_;
};

}  // namespace test
}  // namespace orb
