/*
 * Presents the end of a level as won or lost, then reloads the active scene. CallLevelComplete
 * lets one call through and starts LevelComplete, which clears the level's display, reveals the
 * backdrop, the stars on a win, the picture and finally the buttons. A win leads to Next, which
 * pays the reward through Notes before reloading; a loss leads to Replay, which reloads at once.
 * Both handlers share leaving_, so whichever is accepted first blocks the other.
 */
#include "results/LevelCompleteScript.h"

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(LevelCompleteScript, Component)

void LevelCompleteScript::Reflect(TypeBuilder<LevelCompleteScript>& t) {
    using L = LevelCompleteScript;
    t.Field("stars", &L::stars)
        .Field("shareButton", &L::shareButton)
        .Field("nextButton", &L::nextButton)
        .Field("replayButton", &L::replayButton)
        .Field("bg", &L::bg)
        .Field("win", &L::win)
        .Field("lose", &L::lose)
        .Field("completionImage", &L::completionImage)
        .Field("screenshotFileName", &L::screenshotFileName)
        .Field("caption", &L::caption)
        .Field("winCaption", &L::winCaption)
        .Field("loseCaption", &L::loseCaption);
    // Scene buttons reach these handlers by the names given here, so the strings must match the
    // bindings.
    t.Method("OnNextButtonClicked", &L::OnNextButtonClicked)
        .Method("OnReplayButtonClicked", &L::OnReplayButtonClicked)
        .Method("OnShareButtonClicked", &L::OnShareButtonClicked);
}

namespace {
constexpr Vec3 kShown{1, 1, 1};

bool IsSound() { return GameManager::i && GameManager::i->isSound; }

void PopIn(GameObject* g, float seconds) {
    if (g) Tweens::Scale(g->transform(), kShown, seconds);
}

// Does nothing for a null object or one without a Button.
void MakeNonInteractable(GameObject* g) {
    if (g)
        if (Button* b = g->GetComponent<Button>()) b->interactable = false;
}

void ReloadActiveScene() { World::Get().LoadScene(World::Get().ActiveSceneIndex()); }
}  // namespace

void LevelCompleteScript::Awake() {
    if (!i) i = this;
}

void LevelCompleteScript::CallLevelComplete(bool x) {
    // A second ending would run a second presentation over the same objects.
    if (shown_) return;
    // Latched before the coroutine starts, so a second call during the presentation is ignored.
    shown_ = true;
    if (GameManager::i && GameManager::i->Home) GameManager::i->Home->SetActive(false);
    StartCoroutine(LevelComplete(x));
}

Sequence LevelCompleteScript::LevelComplete(bool x) {
    if (GameManager::i && GameManager::i->LevelBG) GameManager::i->LevelBG->SetActive(false);
    if (MagnetGameController* c = MagnetGameController::i.get()) {
        if (c->timer) c->timer->SetActive(false);
        if (c->number) c->number->SetActive(false);
    }
    // The losing sound sits on this component's own object and starts before the frame wait;
    // winning sounds come from the stars instead.
    if (!x && IsSound())
        if (AudioSource* lost = GetComponent<AudioSource>()) lost->Play();
    co_await NextFrame();

    PopIn(bg.get(), 0.2f);
    co_await WaitForSeconds(0.2);

    // Picture and caption are chosen before the picture is scaled up below, so the wrong result is
    // not seen growing in.
    if (completionImage) completionImage->sprite = x ? win : lose;
    if (caption) caption->text = x ? winCaption : loseCaption;
    if (x) {
        // Each star takes a 0.5 s slot, even when its reference is unset. Growth lasts 0.55 s, so
        // a star is just finishing as the next begins.
        for (int star = 0; star < static_cast<int>(stars.size()); ++star) {
            if (GameObject* s = stars[star].get()) {
                if (IsSound())
                    if (AudioSource* sound = s->GetComponent<AudioSource>()) sound->Play();
                Tweens::Scale(s->transform(), kShown, 0.55f).SetEase(Ease::OutBack);
                Tweens::LocalRotate(s->transform(), Vec3{0, 0, 360}, 0.25f, RotateMode::FastBeyond360);
            }
            co_await WaitForSeconds(0.5);
        }
    }
    // The picture waits for the stars: with three, it starts 0.2 + 3 * 0.5 = 1.7 s after the first
    // frame wait. On a loss it starts after 0.2 s.
    PopIn(completionImage ? completionImage->gameObject() : nullptr, 0.25f);
    co_await WaitForSeconds(0.25);

    // Only a win reveals Next. Its handler does not check the result again, so revealing it after
    // a loss would pay the reward.
    if (x) {
        PopIn(nextButton.get(), 0.25f);
        PopIn(shareButton.get(), 0.25f);
    } else {
        PopIn(replayButton.get(), 0.25f);
    }
}

void LevelCompleteScript::OnNextButtonClicked() {
    // The button stops reacting at the first press; a call that still gets here changes nothing.
    if (leaving_) return;
    leaving_ = true;
    if (GameManager::i) GameManager::i->PlayClick();
    MakeNonInteractable(nextButton.get());
    StartCoroutine(Notes());
}

// Runs at most once per instance, because its caller latches leaving_ first.
Sequence LevelCompleteScript::Notes() {
    if (GameManager* gm = GameManager::i.get()) {
        gm->AddMoney(kLevelReward);
        gm->UpdateLeaderboard();
    }
    // The reward is already added by now; the pause only delays the reload.
    co_await WaitForSeconds(0.5);
    ReloadActiveScene();
}

// Pays nothing and does not wait, so the reload is requested in the same call as the click sound.
void LevelCompleteScript::OnReplayButtonClicked() {
    if (leaving_) return;
    leaving_ = true;
    if (GameManager::i) GameManager::i->PlayClick();
    MakeNonInteractable(replayButton.get());
    ReloadActiveScene();
}

}  // namespace orb
