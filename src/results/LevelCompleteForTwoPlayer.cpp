/*
 * Presents the result of a match once, then leaves by reloading the active scene. LevelComplete
 * latches shown_, hides the match controls and starts LevelEnd, which picks a draw, two-player or
 * AI presentation and reveals the buttons last. Objects appear by being scaled up to full size,
 * not by being activated. LevelEnd records a win over the AI in winFromAI, and OnNextButtonClicked
 * reads that to choose between Notes, which pays the reward before reloading, and an immediate
 * reload.
 */
#include "results/LevelCompleteForTwoPlayer.h"

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "match/CountdownTimer.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(LevelCompleteForTwoPlayer, Component)

void LevelCompleteForTwoPlayer::Reflect(TypeBuilder<LevelCompleteForTwoPlayer>& t) {
    using L = LevelCompleteForTwoPlayer;
    t.Field("BG", &L::BG)
        .Field("BG1", &L::BG1)
        .Field("winnerText", &L::winnerText)
        .Field("win", &L::win)
        .Field("draw", &L::draw)
        .Field("nextButton", &L::nextButton)
        .Field("shareButton", &L::shareButton)
        .Field("completionImage", &L::completionImage)
        .Field("stars", &L::stars)
        .Field("winImage", &L::winImage)
        .Field("loseImage", &L::loseImage)
        .Field("screenshotFileName", &L::screenshotFileName)
        .Field("winFromAI", &L::winFromAI)
        .Field("caption", &L::caption)
        .Field("winCaption", &L::winCaption)
        .Field("loseCaption", &L::loseCaption);
    // Registered names are what a UIBinding looks up, so renaming one here breaks scene buttons
    // bound to it.
    t.Method("OnNextButtonClicked", &L::OnNextButtonClicked).Method("OnShareButtonClicked", &L::OnShareButtonClicked);
}

namespace {
constexpr Vec3 kShown{1, 1, 1};

// Without a GameManager the screen stays silent.
bool IsSound() { return GameManager::i && GameManager::i->isSound; }

// Accepts null, so callers can pass unset references directly. An inactive object is not activated
// by this.
void PopIn(GameObject* g, float seconds) {
    if (g) Tweens::Scale(g->transform(), kShown, seconds);
}

void Hide(const Ref<GameObject>& g) {
    if (g) g->SetActive(false);
}
}  // namespace

void LevelCompleteForTwoPlayer::Awake() {
    // The first instance keeps the slot; a later one takes it only if the reference reads null.
    if (!i) i = this;
}

void LevelCompleteForTwoPlayer::LevelComplete(bool x, std::string s, bool isWin) {
    // Backstop: a second ending of the same match must not show a second, contradictory result.
    if (shown_) return;
    // Set before the coroutine starts, so a repeated call is turned away even while the
    // presentation is still running.
    shown_ = true;
    StartCoroutine(LevelEnd(x, s, isWin));
    if (CountdownTimer* countdown = CountdownTimer::i.get()) countdown->startTime = false;
    if (MagnetGameController* c = MagnetGameController::i.get()) {
        Hide(c->timer1);
        Hide(c->home);
        Hide(c->player1);
        Hide(c->player2);
    }
}

// The string is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first wait.
Sequence LevelCompleteForTwoPlayer::LevelEnd(bool x, std::string s, bool isWin) {
    co_await NextFrame();
    // With no GameManager the mode falls back to Multiplayer, which has no branch for a won match
    // below, so only the buttons appear.
    const GameManager::Mode mode = GameManager::i ? GameManager::i->modes : GameManager::Mode::Multiplayer;
    AudioSource* own = GetComponent<AudioSource>();
    // Tested before the mode, so a draw looks the same in all modes.
    if (!x) {
        PopIn(draw.get(), 0.25f);
        if (IsSound() && own) own->Play();
        co_await WaitForSeconds(0.25);
    } else if (mode == GameManager::Mode::OfflineTwoPlayer) {
        if (MagnetGameController* c = MagnetGameController::i.get())
            if (ParticleEffect* confetti = c->confettiFx.get()) {
                confetti->Play();
                if (IsSound())
                    if (AudioSource* cheer = confetti->gameObject()->GetComponent<AudioSource>()) cheer->Play();
            }
        if (winnerText) winnerText->text = s;
        PopIn(BG.get(), 0.25f);
        co_await WaitForSeconds(0.25);
        PopIn(win.get(), 0.25f);
        co_await WaitForSeconds(0.25);
    } else if (mode == GameManager::Mode::AI) {
        PopIn(BG1.get(), 0.25f);
        if (caption) caption->text = isWin ? winCaption : loseCaption;
        if (isWin) {
            if (completionImage) completionImage->sprite = winImage;
            // Must be set before Next can be pressed, or the win would reload without its reward.
            winFromAI = true;
            // Stars start 0.25 s apart but take 0.55 s to grow, so they overlap: the third starts
            // at 0.5 s while the first is still growing.
            for (int star = 0; star < static_cast<int>(stars.size()); ++star) {
                if (GameObject* st = stars[star].get()) {
                    if (IsSound())
                        if (AudioSource* sound = st->GetComponent<AudioSource>()) sound->Play();
                    Tweens::Scale(st->transform(), kShown, 0.55f).SetEase(Ease::OutBack);
                    // 360 degrees ends at the orientation of 0, so the rotate mode has to allow a
                    // full turn for the spin to be seen.
                    Tweens::LocalRotate(st->transform(), Vec3{0, 0, 360}, 0.25f, RotateMode::FastBeyond360);
                }
                // Outside the null check, so an unset star still takes up its 0.25 s.
                co_await WaitForSeconds(0.25);
            }
        } else {
            if (completionImage) completionImage->sprite = loseImage;
            if (IsSound() && own) own->Play();
        }
        PopIn(completionImage ? completionImage->gameObject() : nullptr, 0.25f);
        co_await WaitForSeconds(0.25);
    }
    // Reached from every branch. After an AI win with three stars this comes 0.75 + 0.25 = 1 s
    // after the first frame wait.
    PopIn(nextButton.get(), 0.2f);
    PopIn(shareButton.get(), 0.2f);
}

void LevelCompleteForTwoPlayer::OnNextButtonClicked() {
    // The button stops reacting at the first press; a call that still gets here changes nothing.
    if (leaving_) return;
    // Latched before anything else, so the reward in Notes cannot be paid twice by a second call.
    leaving_ = true;
    GameManager* gm = GameManager::i.get();
    if (gm) gm->PlayClick();
    if (nextButton)
        if (Button* b = nextButton->GetComponent<Button>()) b->interactable = false;
    // A loss, a draw or a two-player match skips the reward and the pause.
    if (gm && gm->modes == GameManager::Mode::AI && winFromAI) StartCoroutine(Notes());
    else World::Get().LoadScene(World::Get().ActiveSceneIndex());
}

Sequence LevelCompleteForTwoPlayer::Notes() {
    if (GameManager* gm = GameManager::i.get()) {
        // Paid before the wait, so the money is already added when the reload comes.
        gm->AddMoney(kWinReward);
        gm->UpdateLeaderboard();
    }
    co_await WaitForSeconds(0.5);
    World::Get().LoadScene(World::Get().ActiveSceneIndex());
}

}  // namespace orb
