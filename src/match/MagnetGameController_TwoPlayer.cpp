// Two players on one device, or one against the computer: dealing, turns and their clock, and the
// endings. The first ending to begin decides the match (`matchDecided`); any later one does nothing.
#include <cassert>
#include <string>

#include "core/GameManager.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/Transform.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "results/LevelCompleteForTwoPlayer.h"

namespace orb {

namespace {
constexpr float kHandSlide = 0.25f;      // seconds
constexpr float kBannerHide = 0.25f;     // seconds
constexpr float kBannerShow = 0.2f;      // seconds
constexpr float kOutOfTimePop = 0.25f;   // seconds, each way
constexpr float kOutOfTimeStay = 1.0f;   // seconds

// Callers must be sure a MatchSettings exists, since the reference is taken without a test once
// asserts are compiled out.
MatchSettings& Match() {
    assert(MatchSettings::i && "a match needs its settings screen");
    return *MatchSettings::i;
}

// In the calls here x is false only for a draw, s is the winner's name or "NO", and isWin is true
// when the first player wins.
void ShowTwoPlayerResult(bool x, const std::string& s, bool isWin) {
    if (LevelCompleteForTwoPlayer* screen = LevelCompleteForTwoPlayer::i.get()) screen->LevelComplete(x, s, isWin);
}

// Drops the fraction: 9.9 shows "9", and a clock just below zero still shows "0".
std::string Seconds(float t) { return std::to_string(static_cast<int>(t)); }
}  // namespace

void MagnetGameController::StartTwoPlayer() {
    if (!GameManager::i || GameManager::i->modes != GameManager::Mode::OfflineTwoPlayer) return;
    SetUpMatch(false);
}

void MagnetGameController::StartAIMatch() {
    if (!GameManager::i || GameManager::i->modes != GameManager::Mode::AI) return;
    SetUpMatch(true);
}

// Deals both trays from the same magnets, slides the hands, and opens the first turn when Hand1's
// slide ends. The two modes differ in the money image and in the computer's retry limit.
void MagnetGameController::SetUpMatch(bool vsComputer) {
    GameManager& gm = *GameManager::i;
    if (!MatchSettings::i) return;
    MatchSettings& ms = Match();
    if (board) board->SetActive(true);
    if (MainMenu) MainMenu->SetActive(false);
    if (home) home->SetActive(true);
    if (!vsComputer && gm.MoneyImage) gm.MoneyImage->SetActive(false);
    if (gm.SettingImage) gm.SettingImage->SetActive(false);

    // Each seat gets half, rounded down: a setting of 9 deals 4 to each.
    const int h = ms.noOfMagnets / 2;
    numberOfMagnets = h;
    numberOfMagnets1 = h;
    if (player1Name) player1Name->text = ms.firstName + "'s TURN";
    if (player2Name) player2Name->text = ms.secondName + "'s TURN";
    if (timer1) timer1->SetActive(true);

    // Draws 0 or 1, so only the first two sounds can play; with a shorter list the draw may match
    // nothing and stay silent.
    const int r = Random::Range(2);
    if (betSound && r < static_cast<int>(betSounds.size())) {
        betSound->clip = betSounds[r];
        if (IsSound()) betSound->Play();
    }

    // Copies the first h user magnets into one seat's slots and names each copy after its seat. An
    // empty magnet or slot is skipped, while a list that runs short ends the deal. The copies also
    // go into tempMagnets for the pass below.
    auto deal = [&](const std::vector<Ref<GameObject>>& slots, const char* mark) {
        for (int k = 0; k < h; ++k) {
            assert(k < static_cast<int>(userMagnets.size()) && k < static_cast<int>(slots.size()));
            if (k >= static_cast<int>(userMagnets.size()) || k >= static_cast<int>(slots.size())) return;
            if (!userMagnets[k] || !slots[k]) continue;
            GameObject* copy = World::Get().Instantiate(userMagnets[k].get(), slots[k]->transform());
            if (!copy) continue;
            copy->transform()->SetLocalScale(Vec3{1, 1, 1});
            copy->transform()->SetLocalPosition(Vec3{0, 0, 0});
            copy->transform()->SetRotation(Quat{});
            copy->SetActive(true);
            tempMagnets.push_back(copy);
            copy->name = mark;
        }
    };
    deal(userMagnetPlaces, kPlayer1);
    deal(secondMagnetPlaces, kPlayer2);
    // Runs after both deals, so that every copy with a Magnet gets the match's distance and
    // strength.
    for (const auto& m : tempMagnets)
        if (Magnet* magnet = MagnetOf(m.get())) {
            magnet->magnetProperties.attractDistance = ms.distance;
            magnet->magnetProperties.magnetStrength = ms.strength;
            magnet->ShowOwner();
        }

    if (Hand2) Tweens::LocalMoveZ(Hand2->transform(), 9, kHandSlide);
    if (Hand3) Tweens::LocalMoveZ(Hand3->transform(), 9, kHandSlide);
    if (Hand) Tweens::LocalMoveZ(Hand->transform(), -9, kHandSlide);
    // The countdown and the first turn start from this hand's slide, so a match needs Hand1.
    if (!Hand1) return;
    // The slide may outlive the controller, so the callback holds a Ref and tests it before use.
    Ref<MagnetGameController> self = this;
    Tweens::LocalMoveZ(Hand1->transform(), -9, kHandSlide).OnComplete([self, vsComputer] {
        MagnetGameController* c = self.get();
        if (!c) return;
        // The hands slide for the same time, so by now their resting places can be read.
        if (c->Hand) c->handStartPos = c->Hand->transform()->position();
        if (c->Hand2) c->handStartPos1 = c->Hand2->transform()->position();
        c->SetCountdownStartTime(true);
        // How many spots near a placed magnet the computer turns down before it drops anyway: with
        // 5, the sixth spot is taken wherever it lies.
        if (vsComputer) c->difficultyCounterLimit = MatchSettings::i && MatchSettings::i->isPro ? 100 : 5;
        c->Player1Turn();
    });
}

void MagnetGameController::Player1Turn() { BeginTurn(false, false); }
void MagnetGameController::Player2Turn() { BeginTurn(true, false); }
void MagnetGameController::CPUTurn() { BeginTurn(true, true); }

// Gives the turn to one seat, or ends the match if that seat has no magnets left. The seat flags
// and clock are set at once, while canPlay and isTurn are opened only after the other seat's
// banner has shrunk away.
void MagnetGameController::BeginTurn(bool secondSeat, bool computer) {
    // A take-back that wakes after the match was decided hands nothing over.
    if (matchDecided) return;
    const int left = secondSeat ? numberOfMagnets1 : numberOfMagnets;
    if (left < 1) {
        // Claimed here because the check called with false doesn't set matchDecided itself;
        // without it another ending could start during that check's wait.
        matchDecided = true;
        SetCountdownStartTime(false);
        canPlay = false;
        isFirstPlayer = isSecondPlayer = isTurn = canFirstPick = canSecondPick = false;
        StartCoroutine(CheckCompleteForTwoPlayer(false));
        return;
    }
    isFirstPlayer = !secondSeat;
    isSecondPlayer = secondSeat;
    canFirstPick = !secondSeat;
    canSecondPick = secondSeat;

    const float turnTime = Match().timeForTurn;
    timeLeft = turnTime;
    Text* label = (secondSeat ? player2timelefttext : player1timelefttext).get();
    if (label) label->text = Seconds(turnTime);
    if (Image* clock = (secondSeat ? player2timeImage : player1timeImage).get()) {
        clock->fillAmount = 1;
        Ref<Image> fill = clock;
        // Linear easing drains the ring evenly: for a 20 s turn it is half empty after 10 s.
        Tweens::Float(clock->gameObject(), [fill] { return fill ? fill->fillAmount : 0.0f; },
                      [fill](float v) { if (fill) fill->fillAmount = v; }, 0, timeLeft)
            .SetEase(Ease::Linear);
    }

    GameObject* hide = (secondSeat ? player1 : player2).get();
    GameObject* show = (secondSeat ? player2 : player1).get();
    // Both banners are required, as the turn opens from the hide tween's completion.
    if (!hide || !show) return;
    Ref<MagnetGameController> self = this;
    Ref<GameObject> shown = show;
    const Vec3 shownScale = secondSeat ? Vec3{-1, -1, 1} : Vec3{1, 1, 1};  // player 2 sits across the device
    Tweens::Scale(hide->transform(), Vec3{0, 0, 0}, kBannerHide).OnComplete([self, shown, shownScale, computer] {
        MagnetGameController* c = self.get();
        if (!c) return;
        if (shown) Tweens::Scale(shown->transform(), shownScale, kBannerShow);
        // An ending that began during the banner switch keeps play closed.
        if (c->matchDecided) return;
        c->canPlay = true;
        c->isTurn = true;
        // Started only now, because the computer's pick gives up unless isTurn is set.
        if (computer) c->StartCoroutine(c->AI());
    });
}

// Counts the open turn down; the seat that lets it reach zero loses the match. The call that
// crosses zero only shows "0", and the next one runs the ending.
void MagnetGameController::TurnClock() {
    if (!isTurn) return;
    if (timeLeft > 0) {
        timeLeft -= Time::deltaTime;
        if (isFirstPlayer) {
            if (player1timelefttext) player1timelefttext->text = Seconds(timeLeft);
        } else if (isSecondPlayer) {
            if (player2timelefttext) player2timelefttext->text = Seconds(timeLeft);
        }
        return;
    }
    timeLeft = 0;
    isTurn = false;
    canPlay = false;
    // Another ending already owns the result, so the turn is closed without a pop-up.
    if (matchDecided) return;
    // Claimed before the pop-up plays, so a match countdown reaching zero meanwhile finds the
    // match decided and does nothing.
    matchDecided = true;
    MatchSettings& ms = Match();
    if (isFirstPlayer) {
        if (outOfTimeText) outOfTimeText->text = ms.firstName + " RAN OUT OF TIME";
        if (player1timelefttext) player1timelefttext->text = "0";
    } else if (isSecondPlayer) {
        if (outOfTimeText) outOfTimeText->text = ms.secondName + " RAN OUT OF TIME";
        if (player2timelefttext) player2timelefttext->text = "0";
    }
    if (!outOfTime) return;
    Ref<MagnetGameController> self = this;
    Ref<GameObject> popUpObject = outOfTime;
    // The pop-up grows for 0.25 s, stays 1 s and shrinks for 0.25 s, so the result opens about 1.5
    // s after the clock ran out.
    Tweens::Scale(outOfTime->transform(), Vec3{1, 1, 1}, kOutOfTimePop).OnComplete([self, popUpObject] {
        if (!popUpObject) return;
        Tweens::Scale(popUpObject->transform(), Vec3{0, 0, 0}, kOutOfTimePop)
            .SetDelay(kOutOfTimeStay)
            .OnComplete([self] {
                MagnetGameController* c = self.get();
                if (!c || !MatchSettings::i) return;
                // The seat flags still name the player who ran out, since BeginTurn changes
                // nothing once the match is decided; the other player's name goes to the result.
                if (c->isFirstPlayer) ShowTwoPlayerResult(true, MatchSettings::i->secondName, false);
                else if (c->isSecondPlayer) ShowTwoPlayerResult(true, MatchSettings::i->firstName, true);
            });
    });
}

// With x true the match countdown ran out and the check must claim the match itself. With x false
// BeginTurn has claimed it already, so testing matchDecided there would cancel the ending.
Sequence MagnetGameController::CheckCompleteForTwoPlayer(bool x) {
    if (x) {
        if (matchDecided) co_return;
        matchDecided = true;
        SetCountdownStartTime(false);
        canPlay = false;
    }
    co_await WaitForSeconds(1);
    // Read after the one-second wait, so a count that changes during it still matters.
    const int m1 = numberOfMagnets, m2 = numberOfMagnets1;
    if (x) {
        // Fewer magnets left wins: 2 against 3 goes to player 1, and 3 against 3 is a draw.
        if (m1 < m2) Player1Wins();
        else if (m2 < m1) Player2Wins();
        else Draw();
    } else {
        // A seat came to its turn with an empty tray: 0 against 2 is player 1's win, 0 against 0 a
        // draw.
        if (m1 == 0 && m2 >= 1) Player1Wins();
        else if (m1 >= 1 && m2 == 0) Player2Wins();
        else if (m1 == m2) Draw();
    }
}

void MagnetGameController::Player1Wins() { ShowTwoPlayerResult(true, Match().firstName, true); }
void MagnetGameController::Player2Wins() { ShowTwoPlayerResult(true, Match().secondName, false); }
void MagnetGameController::Draw() { ShowTwoPlayerResult(false, "NO", false); }

}  // namespace orb
