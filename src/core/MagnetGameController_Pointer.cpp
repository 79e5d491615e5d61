// Pointer input, the drop marker, placement and the landings.
#include "core/GameManager.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "core/VibrationManager.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Settings.h"
#include "platform/Tween.h"
#include "platform/audio/AudioSource.h"
#include "platform/fx/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Image.h"
#include "platform/ui/UI.h"

namespace orb {

namespace {

bool PointerRay(RaycastHit& hit) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    return Physics::Raycast(cam->ScreenPointToRay(Input::mousePosition()), hit) && hit.gameObject;
}

GameManager::Mode CurrentMode() { return GameManager::i ? GameManager::i->modes : GameManager::Mode::Multiplayer; }

}  // namespace

void MagnetGameController::PointerWork() {
    // A tap that lands on a button in front of the board is the button's, not the board's.
    const bool uiTakesPointer = UI::ConsumedThisFrame();
    const bool pressed = Input::GetMouseButtonDown(0) && !uiTakesPointer;
    const bool released = Input::GetMouseButtonUp(0) && !uiTakesPointer;
    if (pressed) CheckForRaycast();
    if (!selectMagnet) return;

    RaycastHit hit;
    if (!PointerRay(hit)) return;  // off everything: the marker stays as it is
    GameObject* target = hit.gameObject;
    const bool overBoard = target->tag == kAreaTag;
    if (overBoard) {
        if (indicator && !indicator->activeSelf()) ShowIndicator();
        MoveIndicator(hit.point);
    } else if (indicator && indicator->activeSelf()) {
        HideIndicator();
    }

    // Without a selection (the landing cleared it) there is nothing to drop.
    Magnet* held = MagnetOf(currentSelectedMagnet.get());
    if (released && overBoard && held && !held->isPlaced && held->isPicked)
        PlaceMagnet(currentSelectedMagnet.get(), hit.point + Vec3{0, 0.05f, 0});

    // Switching to another tray magnet is only possible while the held one is still in the tray:
    // once its jump has started, its landing would clear the new selection.
    if (pressed && target->tag == kMagnetTag && !(held && held->isPlaced)) {
        Magnet* m = MagnetOf(target);
        if (m && !m->isPlaced && !m->isPicked) TryPick(target, true);
    }
}

void MagnetGameController::CheckForRaycast() {
    RaycastHit hit;
    if (!PointerRay(hit) || selectMagnet || hit.gameObject->tag != kMagnetTag) return;
    Magnet* m = MagnetOf(hit.gameObject);
    if (!m || m->isPlaced || m->isPicked) return;
    TryPick(hit.gameObject, false);
}

void MagnetGameController::TryPick(GameObject* o, bool repick) {
    switch (CurrentMode()) {
        case GameManager::Mode::Solo:
            PickMagnet(o);
            break;
        case GameManager::Mode::OfflineTwoPlayer:
            if (canFirstPick) {
                if (o->name == kPlayer1) {
                    PickMagnet(o);
                    canFirstPick = false;
                }
            } else if (canSecondPick) {
                if (o->name == kPlayer2) {
                    PickMagnet(o);
                    canSecondPick = false;
                }
            }
            break;
        case GameManager::Mode::AI:
            // The computer picks its own magnets; a held magnet cannot be swapped.
            if (!repick && canFirstPick && o->name == kPlayer1) {
                PickMagnet(o);
                canFirstPick = false;
            }
            break;
        case GameManager::Mode::Multiplayer:
            break;
    }
}

void MagnetGameController::ShowIndicator() {
    GameObject* ind = indicator.get();
    if (!ind) return;
    ind->SetActive(true);
    Tweens::Scale(ind->transform(), Vec3{1, 1, 1}, 0.1f);
    if (Transform* spin = ind->transform()->GetChild(0))
        Tweens::LocalRotate(spin, Vec3{0, 0, 360}, 1.0f, RotateMode::FastBeyond360)
            .SetEase(Ease::Linear)
            .SetLoops(-1, LoopType::Incremental);
}

void MagnetGameController::MoveIndicator(Vec3 hitPoint) {
    GameObject* ind = indicator.get();
    if (!ind) return;
    // At 100 fps or fewer the marker sits on the hit point; faster frames close part of the gap.
    const float t = Clamp01(Time::deltaTime * 100.0f);
    Vec3 p = ind->transform()->position();
    ind->transform()->SetPosition(p + (hitPoint - p) * t);
}

void MagnetGameController::HideIndicator() {
    GameObject* ind = indicator.get();
    if (!ind) return;
    ind->SetActive(false);
    // A grow still running would otherwise finish while hidden, and the next show would not grow from 0.
    Tweens::Kill(ind);
    ind->transform()->SetLocalScale(Vec3{0, 0, 0});
    if (Transform* spin = ind->transform()->GetChild(0)) {
        Tweens::Kill(spin->gameObject());
        spin->SetLocalRotation(Quat{});
    }
}

void MagnetGameController::PlaceMagnet(GameObject* o, Vec3 pos) {
    Magnet* m = MagnetOf(o);
    if (!m) return;
    const GameManager::Mode mode = CurrentMode();
    if (mode == GameManager::Mode::Multiplayer) return;
    if (mode == GameManager::Mode::Solo && isFirstTime && Indicator2) Indicator2->SetActive(false);

    m->isPlaced = true;
    o->tag = kPlacedMagnetTag;  // the falling magnet already counts as a board magnet
    o->transform()->SetParent(nullptr, true);
    Tweens::LocalJump(o->transform(), pos, 2.0f, 1, 0.25f);

    Ref<MagnetGameController> self(this);
    Ref<GameObject> placed(o);
    if (mode == GameManager::Mode::Solo) {
        if (Hand)
            Tweens::LocalJump(Hand->transform(), pos, 2.0f, 1, 0.25f).OnComplete([self, placed] {
                if (self) self->SoloLanding(placed);
            });
        return;
    }

    if (isFirstPlayer) {
        if (Hand)
            Tweens::LocalJump(Hand->transform(), pos, 2.0f, 1, 0.25f).OnComplete([self, placed] {
                if (self) self->FirstPlayerLanding(placed);
            });
    } else if (isSecondPlayer) {
        if (Hand2)
            Tweens::LocalJump(Hand2->transform(), pos, 2.0f, 1, 0.25f).OnComplete([self, placed] {
                if (self) self->SecondPlayerLanding(placed);
            });
    }
    isTurn = false;
    // Stopped for either player: the second player's fill runs on until the landing.
    if (player1timeImage) Tweens::Kill(player1timeImage->gameObject());
    if (MatchSettings::i) m->magnetProperties.attractDistance = MatchSettings::i->distance;
}

void MagnetGameController::LandingCommon(GameObject* o, GameObject* hand, Vec3 restPos) {
    selectMagnet = false;
    if (IsSound() && placedSfx) placedSfx->Play();
    VibrationManager::Instance().SoftVibration();
    if (hand) {
        if (Transform* model = hand->transform()->GetChild(0))
            if (Animator* anim = model->gameObject()->GetComponent<Animator>()) anim->SetTrigger("Still");
        Tweens::LocalMove(hand->transform(), restPos, 0.25f);
    }
    if (o) {
        if (RigidBody* body = o->GetComponent<RigidBody>()) body->SetKinematic(false);
        if (Magnet* m = MagnetOf(o)) m->SetEnabled(true);
    }
    currentSelectedMagnet = nullptr;
}

void MagnetGameController::SoloLanding(Ref<GameObject> o) {
    LandingCommon(o.get(), Hand.get(), handStartPos);
    if (CurrentMode() != GameManager::Mode::Solo) return;
    if (Settings::GetInt("isFirstTime") == 0) {
        Settings::SetInt("isFirstTime", 1);
        isFirstTime = false;
    }
    temp -= 1;
    counter += 1;
    SetCountText(temp);
    if (counter == numberOfMagnets) StartCoroutine(CheckForCompletion(false));
}

void MagnetGameController::FirstPlayerLanding(Ref<GameObject> o) {
    LandingCommon(o.get(), Hand.get(), handStartPos);
    if (player1timeImage) Tweens::Kill(player1timeImage->gameObject());
    numberOfMagnets -= 1;
    moveBack = true;
    StartCoroutine(MoveBack(true));
}

void MagnetGameController::SecondPlayerLanding(Ref<GameObject> o) {
    LandingCommon(o.get(), Hand2.get(), handStartPos1);
    if (player2timeImage) Tweens::Kill(player2timeImage->gameObject());
    numberOfMagnets1 -= 1;
    moveBack = true;
    StartCoroutine(MoveBack(true));
}

}  // namespace orb

