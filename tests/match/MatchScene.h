#pragma once
// The real game scene for the level and match flows: a fresh store in a temporary folder, frames run
// by Engine::Frame at the test's frame rate, and the controller's internal steps reached through the
// probe. A flow is started the way the loading screen starts it (OnPlayButtonClicked, StartTwoPlayer,
// StartAIMatch), with the match settings screen shown as the mode selection shows it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/GameTypes.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "core/VibrationManager.h"
#include "match/CountdownTimer.h"
#include "menus/AdsHandler.h"
#include "platform/Camera.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/PlatformTypes.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/audio/Audio.h"
#include "platform/physics/RigidBody.h"
#include "platform/services/Ads.h"
#include "platform/services/GameServices.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UI.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"
#include "support/EngineFixture.h"

namespace orb {

struct MagnetGameControllerProbe {
    MagnetGameController& c;
    void PickMagnet(GameObject* o) { c.PickMagnet(o); }
    void PlaceMagnet(GameObject* o, Vec3 pos) { c.PlaceMagnet(o, pos); }
    void SelectRandomMagnet() { c.SelectRandomMagnet(); }
    void CheckRaycastAndPlaceMagnet() { c.CheckRaycastAndPlaceMagnet(); }
    void LevelComplete(bool x) { c.StartCoroutine(c.LevelComplete(x)); }
    GameObject* current() const { return c.currentSelectedMagnet.get(); }
    void setCurrent(GameObject* g) { c.currentSelectedMagnet = g; }
    int temp() const { return c.temp; }
    bool isCompleted() const { return c.isCompleted; }
    bool& isFirstPlayer() { return c.isFirstPlayer; }
    bool& isSecondPlayer() { return c.isSecondPlayer; }
    bool& canFirstPick() { return c.canFirstPick; }
    bool& canSecondPick() { return c.canSecondPick; }
    bool& isTurn() { return c.isTurn; }
    float timeLeft() const { return c.timeLeft; }
    bool matchDecided() const { return c.matchDecided; }
    int& randomNoForAI() { return c.randomNoForAI; }
};

namespace test {

inline std::string GameScenePath() { return std::string(ORB_ASSETS_DIR) + "/scenes/game.json"; }

// First frame (after `from`) on which a wait of `seconds` started in frame `from` resumes, by the
// scheduler's rule: frames are 1/fps long and the wait ends when the time since it began reaches
// `seconds` (1e-6 s tolerance).
inline int64_t WaitEnds(int64_t from, double seconds, double fps) {
    int64_t f = from + 1;
    while ((f - from) / fps < seconds - 1e-6) ++f;
    return f;
}

class MatchScene : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Audio::SetDeviceEnabled(false);
        Ads::Reset();
        AdsHandler::timeStore = 0;
        RegisterPlatformTypes();
        RegisterGameTypes();
        Input::Reset();
        UI::Reset();
        GameServices::Reset();
        dir_ = std::filesystem::temp_directory_path() /
               ("orb_match_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Settings::Open(dir_.string());
        VibrationManager::Instance().isVibrate = true;
        World::Get().SetBuildScenes({GameScenePath()});
    }
    void TearDown() override {
        EngineFixture::TearDown();
        Ads::Reset();
        GameServices::Reset();
        Settings::Close();
        std::filesystem::remove_all(dir_);
    }

    // Builds the scene, runs its first frame (Starts) and answers the first start's consent question,
    // so that taps reach the screens below it.
    void Load() {
        std::vector<std::string> errors;
        ASSERT_TRUE(World::Get().LoadSceneNow(0, &errors)) << (errors.empty() ? "" : errors.front());
        Frame();
        if (AdsHandler::Instance && AdsHandler::Instance->consentQuestion &&
            AdsHandler::Instance->consentQuestion->activeInHierarchy())
            AdsHandler::Instance->OnConsentAnswered(true);
        ASSERT_TRUE(GameManager::i);
        ASSERT_TRUE(MagnetGameController::i);
        ASSERT_TRUE(LevelCompleteScript::i);
        ASSERT_TRUE(LevelCompleteForTwoPlayer::i);
    }

    void Frame() { Engine::Get().Frame(1.0 / fps_); }
    void Frames(int n) { for (int k = 0; k < n; ++k) Frame(); }
    void RunSeconds(double s) { Frames(static_cast<int>(std::ceil(s * fps_ - 1e-6))); }
    // Runs frames until `done` holds (checked before each frame); fails after `limitSeconds`.
    bool RunUntil(const std::function<bool()>& done, double limitSeconds = 30) {
        for (int k = 0; k < limitSeconds * fps_; ++k) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    static int64_t frame() { return Time::frameCount; }

    GameManager& gm() { return *GameManager::i; }
    MagnetGameController& mc() { return *MagnetGameController::i; }
    MagnetGameControllerProbe probe() { return {mc()}; }
    LevelCompleteScript& soloResult() { return *LevelCompleteScript::i; }
    LevelCompleteForTwoPlayer& matchResult() { return *LevelCompleteForTwoPlayer::i; }
    CountdownTimer* countdown() { return CountdownTimer::i.get(); }
    static Magnet* M(GameObject* g) { return g->GetComponent<Magnet>(); }
    static float ScaleX(const Ref<GameObject>& g) { return g->transform()->localScale().x; }

    // Solo: the stored "isFirstTime" picks the long or the short start.
    void StartSolo(int level, bool firstTime) {
        if (!firstTime) Settings::SetInt("isFirstTime", 1);
        gm().modes = GameManager::Mode::Solo;
        gm().LevelCounter = level;
        mc().OnPlayButtonClicked();
    }
    void StartSoloAndFill(int level) {
        StartSolo(level, false);
        ASSERT_TRUE(RunUntil([&] { return mc().canPlay; }));
    }

    // Two players or the computer: shows the match settings screen (its Start runs on the next frame),
    // lets `tune` change the set-up, then starts the match as the loading screen would.
    void StartMatch(GameManager::Mode mode, const std::function<void(MatchSettings&)>& tune) {
        gm().modes = mode;
        mc().MatchSetting->SetActive(true);
        Frame();
        ASSERT_TRUE(MatchSettings::i);
        MatchSettings& ms = *MatchSettings::i;
        if (mode == GameManager::Mode::OfflineTwoPlayer) {
            ms.firstName = "ADA";
            ms.secondName = "BO";
        }
        if (tune) tune(ms);
        if (mode == GameManager::Mode::AI) mc().StartAIMatch();
        else mc().StartTwoPlayer();
    }
    // Runs until the turn clock of the given seat runs (after the banner switch).
    bool WaitForTurn(bool secondSeat, double limitSeconds = 30) {
        return RunUntil(
            [&] { return probe().isTurn() && (secondSeat ? probe().isSecondPlayer() : probe().isFirstPlayer()); },
            limitSeconds);
    }

    // The first magnet in a tray, in slot order.
    static GameObject* TrayMagnet(const std::vector<Ref<GameObject>>& slots) {
        for (const auto& s : slots)
            if (s && s->transform()->childCount() > 0) return s->transform()->GetChild(0)->gameObject();
        return nullptr;
    }
    // Picks a magnet with its hand and drops it at a board point (y is the board's top), waiting for
    // the landing, as the pointer would.
    void PickAndDrop(GameObject* magnet, Vec3 at) {
        ASSERT_NE(magnet, nullptr);
        probe().PickMagnet(magnet);
        ASSERT_TRUE(RunUntil([&] { return mc().selectMagnet; }, 2));
        probe().PlaceMagnet(magnet, at + Vec3{0, 0.05f, 0});
        ASSERT_TRUE(RunUntil([&] { return !mc().selectMagnet; }, 2));
    }
    // A pointer pick in a two-player turn: the pointer's rule clears the pick flag.
    void TurnPickAndDrop(bool secondSeat, Vec3 at) {
        const auto& tray = secondSeat ? mc().secondMagnetPlaces : mc().userMagnetPlaces;
        (secondSeat ? probe().canSecondPick() : probe().canFirstPick()) = false;
        PickAndDrop(TrayMagnet(tray), at);
    }

    static size_t CountEvents(const std::string& kind, const std::string& key = "", const Json& value = nullptr,
                              size_t from = 0) {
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
    // Matching events recorded before the first reload (a reload's new scene reports the score again).
    static size_t CountBeforeReload(const std::string& kind, const std::string& key = "", const Json& value = nullptr) {
        size_t n = 0;
        for (const Json& e : EventLog::All()) {
            if (e.value("kind", "") == "reload") break;
            if (e.value("kind", "") == kind && (key.empty() || (e.contains(key) && e[key] == value))) ++n;
        }
        return n;
    }
    // Frame of the first matching event at or after index `from`, or -1.
    static int64_t EventFrame(const std::string& kind, const std::string& key, const Json& value, size_t from = 0) {
        const auto& all = EventLog::All();
        for (size_t k = from; k < all.size(); ++k) {
            const Json& e = all[k];
            if (e.value("kind", "") == kind && e.contains(key) && e[key] == value) return e["frame"].get<int64_t>();
        }
        return -1;
    }

    double fps_ = 60;
    std::filesystem::path dir_;
};

inline std::string FpsName(const ::testing::TestParamInfo<double>& info) {
    return std::to_string(static_cast<int>(info.param)) + "fps";
}

}  // namespace test
}  // namespace orb
