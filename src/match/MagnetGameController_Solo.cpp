// A solo level: start from the level table, the intro pop-up, the completion checks and the level's end.
#include <cassert>

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "match/CountdownTimer.h"
#include "platform/GameObject.h"
#include "platform/Settings.h"
#include "platform/Transform.h"
#include "platform/Tween.h"
#include "platform/audio/AudioSource.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"
#include "results/LevelCompleteScript.h"

namespace orb {

namespace {
constexpr float kTypeInterval = 0.075f;  // seconds per typed character
}

// Sets the level's counts first and starts PopUp last, because PopUp deals numberOfMagnets once
// its intro is over.
void MagnetGameController::OnPlayButtonClicked() {
    GameManager* gm = GameManager::i.get();
    if (!gm || gm->modes != GameManager::Mode::Solo) return;
    if (board) board->SetActive(true);
    isFirstPlayer = false;
    isSecondPlayer = false;
    if (gm->MoneyImage) gm->MoneyImage->SetActive(true);
    isFirstTime = Settings::GetInt("isFirstTime") == 0;
    counter = 0;
    const GameManager::Levels* level = gm->CurrentLevel();
    assert(level && "the level table is empty");
    if (!level) return;
    numberOfMagnets = level->numberOfMagnets;
    temp = numberOfMagnets;
    StartCoroutine(PopUp());
}

// The first-time path types the pop-up text before the deal: at 0.075 s a character, 40 characters
// take 3 s, plus 3 s of scaling and waiting. Other runs wait half a second, then join the same
// hand slide and deal.
Sequence MagnetGameController::PopUp() {
    co_await NextFrame();
    if (isFirstTime) {
        if (popUp) Tweens::Scale(popUp->transform(), Vec3{1, 1, 1}, 0.5f).SetEase(Ease::OutBack);
        co_await WaitForSeconds(0.5);
        if (IsSound() && typpingSfx) typpingSfx->Play();
        // By code point, so a letter outside ASCII never shows half-typed.
        for (char32_t ch : DecodeUtf8(popUptext)) {
            if (popUpText) popUpText->text += EncodeUtf8(std::u32string(1, ch));
            co_await WaitForSeconds(kTypeInterval);
        }
        if (typpingSfx) typpingSfx->Stop();
        co_await WaitForSeconds(2);
        if (popUp) Tweens::Scale(popUp->transform(), Vec3{0, 0, 0}, 0.5f);
        co_await WaitForSeconds(0.5);
    } else {
        co_await WaitForSeconds(0.5);
    }
    if (Hand) Tweens::LocalMoveZ(Hand->transform(), -9, 0.25f);
    if (Hand1) Tweens::LocalMoveZ(Hand1->transform(), -9, 0.25f);
    // Matches the slide's length, so handStartPos is read where the hand comes to rest and not
    // midway.
    co_await WaitForSeconds(0.25);
    if (Hand) handStartPos = Hand->transform()->position();
    SetMagnetsInPlace(numberOfMagnets, 0);
    GameManager* gm = GameManager::i.get();
    if (gm && gm->LevelBG) {
        gm->LevelBG->SetActive(true);
        // LevelCounter counts from zero, so the first level reads "LEVEL 1".
        if (Transform* first = gm->LevelBG->transform()->GetChild(0))
            if (Text* label = first->gameObject()->GetComponent<Text>())
                label->text = "LEVEL " + std::to_string(gm->LevelCounter + 1);
    }
}

// With x true the clock has run out and the level ends whatever the count: 5 of 5 wins, 4 of 5
// loses. With x false it ends only as a win, once every magnet is counted and none is moving back.
Sequence MagnetGameController::CheckForCompletion(bool x) {
    if (x) canPlay = false;
    co_await WaitForSeconds(2);
    if (x) {
        canPlay = false;
        // Tested after the two-second wait, as another check may have finished meanwhile; the
        // first to set isCompleted ends the level alone.
        if (isCompleted) co_return;
        isCompleted = true;
        StartCoroutine(LevelComplete(counter == numberOfMagnets));
    } else {
        // Also read after the wait, so a moveBack raised during those two seconds still cancels
        // the win.
        if (moveBack || isCompleted || counter != numberOfMagnets) co_return;
        canPlay = false;
        isCompleted = true;
        StartCoroutine(LevelComplete(true));
    }
}

Sequence MagnetGameController::LevelComplete(bool x) {
    // Stopped first, so the clock can't reach zero and start another check while the ending plays.
    SetCountdownStartTime(false);
    // The first-level hints sit on the game canvas and would peek out from under the result's dim
    // when the clock ran out before the player did what they ask.
    for (const Ref<GameObject>& hint : {Indicator1, Indicator2})
        if (hint) hint->SetActive(false);
    GameManager* gm = GameManager::i.get();
    if (gm && gm->Home) gm->Home->SetActive(false);
    // Kinematic bodies ignore forces, so the magnets stay where they are behind the result.
    for (const auto& m : userMagnets)
        if (m)
            if (RigidBody* rb = m->GetComponent<RigidBody>()) rb->SetKinematic(true);
    if (x) {
        if (confettiFx) {
            confettiFx->Play();
            if (IsSound())
                if (AudioSource* cheer = confettiFx->gameObject()->GetComponent<AudioSource>()) cheer->Play();
        }
        if (gm) {
            // After the last level play starts again at the first.
            const int last = static_cast<int>(gm->levels.size()) - 1;
            // With ten levels last is 9: counter 8 becomes 9, and 9 goes back to 0. The new value
            // is stored before the result screen opens, which therefore already finds the next
            // level in LevelCounter.
            gm->LevelCounter = gm->LevelCounter < last ? gm->LevelCounter + 1 : 0;
            Settings::SetInt("LevelCounter", gm->LevelCounter);
        }
        // Leaves the confetti two seconds before the result; a loss waits a single frame.
        co_await WaitForSeconds(2);
    } else {
        co_await NextFrame();
    }
    if (LevelCompleteScript* screen = LevelCompleteScript::i.get()) screen->CallLevelComplete(x);
}

void MagnetGameController::SetCountdownStartTime(bool on) {
    if (CountdownTimer* countdown = CountdownTimer::i.get()) countdown->startTime = on;
}

}  // namespace orb
