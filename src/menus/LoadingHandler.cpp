/*
 * Enabling the object starts the bar's tween, whose completion calls Filled; with no bar, OnEnable
 * goes there directly. Filled sets a one-time flag, starts the LoadAd coroutine and then picks the
 * controller call from the manager's mode. LoadAd ends by destroying this object, so the started
 * flow must not depend on it.
 */
#include "menus/LoadingHandler.h"

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/ui/Image.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(LoadingHandler, Component)

void LoadingHandler::Reflect(TypeBuilder<LoadingHandler>& t) {
    t.Field("fill", &LoadingHandler::fill);
    t.Method("CallFunction", &LoadingHandler::CallFunction);
}

void LoadingHandler::OnEnable() {
    if (started_) return;
    if (!fill) {
        Filled();
        return;
    }
    Ref<Image> bar = fill;
    Ref<LoadingHandler> self(this);
    Tweens::Float(
        fill->gameObject(), [bar] { return bar ? bar->fillAmount : 1.0f; },
        [bar](float v) {
            if (bar) bar->fillAmount = v;
        },
        1.0f, kFillSeconds)
        .OnComplete([self] {
            if (self) self->Filled();
        });
}

void LoadingHandler::Filled() {
    // Being enabled again before the bar is full starts a second tween, so two completions can
    // arrive; only the first passes.
    if (started_) return;
    started_ = true;
    StartCoroutine(LoadAd());
    CallFunction();
}

Sequence LoadingHandler::LoadAd() {
    if (GameManager::i) GameManager::i->ShowInterstitial();
    co_await NextFrame();
    if (Transform* panel = transform()->GetChild(0)) Tweens::LocalMoveX(panel, -5000, kSlideSeconds);
    // The wait outlasts the 0.4 s slide by 0.1 s, so the panel finishes moving before it is
    // destroyed.
    co_await WaitForSeconds(kDestroyDelay);
    World::Get().Destroy(gameObject());
}

void LoadingHandler::CallFunction() {
    GameManager* gm = GameManager::i.get();
    MagnetGameController* controller = MagnetGameController::i.get();
    if (!gm || !controller) return;
    switch (gm->modes) {
        case GameManager::Mode::Solo: controller->OnPlayButtonClicked(); break;
        case GameManager::Mode::OfflineTwoPlayer: controller->StartTwoPlayer(); break;
        case GameManager::Mode::AI: controller->StartAIMatch(); break;
        case GameManager::Mode::Multiplayer: break;
    }
}

}  // namespace orb
