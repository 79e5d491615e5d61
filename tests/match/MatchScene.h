#pragma once
// The game scene for the level and match flows. A flow is started the way the loading screen starts
// it (OnPlayButtonClicked, StartTwoPlayer, StartAIMatch), with the match settings screen shown as the
// mode selection shows it.
#include <functional>
#include <string>

#include "match/CountdownTimer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"
#include "support/GameScene.h"

namespace orb::test {

class MatchScene : public GameScene {
protected:
    // Builds the scene with the consent question answered and every result screen in it.
    void Load() {
        LoadAnswered();
        ASSERT_TRUE(LevelCompleteScript::i);
        ASSERT_TRUE(LevelCompleteForTwoPlayer::i);
    }

    static int64_t frame() { return Time::frameCount; }
    LevelCompleteScript& soloResult() { return *LevelCompleteScript::i; }
    LevelCompleteForTwoPlayer& matchResult() { return *LevelCompleteForTwoPlayer::i; }
    CountdownTimer* countdown() { return CountdownTimer::i.get(); }

    // Solo through the Play button: the stored "isFirstTime" picks the long or the short start.
    void PlaySolo(int level, bool firstTime) {
        if (!firstTime) Settings::SetInt("isFirstTime", 1);
        gm().modes = GameManager::Mode::Solo;
        gm().LevelCounter = level;
        mc().OnPlayButtonClicked();
    }
    void PlaySoloAndFill(int level) {
        PlaySolo(level, false);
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
    // A pointer pick in a two-player turn: the pointer's rule clears the pick flag.
    void TurnPickAndDrop(bool secondSeat, Vec3 at) {
        const auto& tray = secondSeat ? mc().secondMagnetPlaces : mc().userMagnetPlaces;
        (secondSeat ? probe().canSecondPick() : probe().canFirstPick()) = false;
        PickAndDrop(TrayMagnet(tray), at);
    }
};

}  // namespace orb::test
