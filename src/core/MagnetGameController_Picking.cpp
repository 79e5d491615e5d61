// Picking with the hands, and the solo tray fill-in.
#include <cassert>

#include "core/GameManager.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/VibrationManager.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/audio/AudioSource.h"
#include "platform/fx/Animator.h"
#include "platform/physics/Colliders.h"

namespace orb {

// Marks the magnet, chooses the hand for the mode and turn, and sends that hand to it. The pick
// takes effect only on arrival, 0.2 seconds later, when the arrival method sets selectMagnet.
void MagnetGameController::PickMagnet(GameObject* o) {
    Magnet* picked = MagnetOf(o);
    if (!picked) return;
    if (isFirstTime && Indicator1) Indicator1->SetActive(false);
    currentSelectedMagnet = o;
    // Releases an earlier solo pick; in matches these are the templates, so no dealt magnet changes.
    for (const auto& entry : userMagnets)
        if (Magnet* m = MagnetOf(entry.get()); m && !m->isPlaced) m->isPicked = false;
    // Must follow the loop: in solo the picked magnet is itself in userMagnets, and the loop would
    // clear its mark again.
    picked->isPicked = true;

    // Without a GameManager the mode falls back to Multiplayer, which has no hand, so the method
    // ends at the null test below.
    const GameManager::Mode mode = GameManager::i ? GameManager::i->modes : GameManager::Mode::Multiplayer;
    GameObject* hand = nullptr;
    void (MagnetGameController::*arrival)() = nullptr;
    if (mode == GameManager::Mode::Solo) {
        hand = Hand.get();
        arrival = &MagnetGameController::SoloArrival;
    } else if (mode == GameManager::Mode::OfflineTwoPlayer || mode == GameManager::Mode::AI) {
        if (isFirstPlayer) {
            hand = Hand.get();
            arrival = &MagnetGameController::PlainArrival;
        } else if (isSecondPlayer) {
            hand = Hand2.get();
            arrival = mode == GameManager::Mode::AI ? &MagnetGameController::ComputerArrival : &MagnetGameController::PlainArrival;
        }
    }
    if (!hand) return;  // the magnet stays marked as picked

    if (Transform* model = hand->transform()->GetChild(0))
        if (Animator* anim = model->gameObject()->GetComponent<Animator>()) anim->SetTrigger("Pick");
    // A reach still under way (a quick re-pick) or the return from the last drop would otherwise
    // pull the hand away from the magnet it now holds.
    Tweens::Kill(hand);
    // The tween may outlast the controller if the scene reloads, so the callback holds a Ref and
    // tests it instead of using a bare pointer. The target position is read once, here; the hand
    // does not follow a magnet that moves later.
    Ref<MagnetGameController> self(this);
    Tweens::Move(hand->transform(), o->transform()->position(), 0.2f).OnComplete([self, arrival] {
        if (self) (self.get()->*arrival)();
    });
}

void MagnetGameController::PlainArrival() {
    VibrationManager::Instance().SoftVibration();
    if (IsSound() && pickSfx) pickSfx->Play();
    selectMagnet = true;
}

void MagnetGameController::SoloArrival() {
    PlainArrival();
    if (GameManager::i && GameManager::i->modes == GameManager::Mode::Solo && isFirstTime && Indicator2)
        Indicator2->SetActive(true);
}

// The order matters: PlainArrival sets selectMagnet before the computer goes on to place the
// magnet, with no pointer press in between.
void MagnetGameController::ComputerArrival() {
    PlainArrival();
    CheckRaycastAndPlaceMagnet();
}

// Handles one magnet per call and calls itself from the spin's callback. With limit 3, the calls
// with count 0, 1 and 2 each send a magnet, and the call with 3 opens play.
void MagnetGameController::SetMagnetsInPlace(int limit, int count) {
    // The bounds are tested before the entries are read, so a short list or a null entry gives
    // false instead of a bad index.
    const bool haveSlot = count >= 0 && count < static_cast<int>(userMagnets.size()) &&
                          count < static_cast<int>(userMagnetPlaces.size()) && userMagnets[count] &&
                          userMagnetPlaces[count];
    // In a build with NDEBUG the assert is gone; a missing slot or magnet then ends the filling
    // early and play starts with the magnets placed so far.
    assert((count >= limit || haveSlot) && "the solo tray needs a slot and a magnet for every magnet of the level");
    if (count < limit && haveSlot) {
        GameObject* m = userMagnets[count].get();
        GameObject* slot = userMagnetPlaces[count].get();
        if (count == 0 && number) number->SetActive(true);
        if (IsSound() && rollUp && !rollUp->isPlaying()) rollUp->Play();
        m->SetActive(true);
        // Parenting comes before the tweens because their targets are local: zero means the slot's
        // own position.
        m->transform()->SetParent(slot->transform(), true);
        // The flight takes 0.15 seconds and the spin 0.1, so the next magnet sets off, and this
        // one's collider is switched on, about 0.05 seconds before landing.
        Tweens::LocalMove(m->transform(), Vec3{0, 0, 0}, 0.15f);
        Tweens::Scale(m->transform(), Vec3{1, 1, 1}, 0.15f);
        Ref<MagnetGameController> self(this);
        Ref<GameObject> magnet(m);
        // The next magnet starts when this spin ends, so neighbouring flights overlap.
        Tweens::LocalRotate(m->transform(), Vec3{0, 360, 0}, 0.1f, RotateMode::FastBeyond360).OnComplete([self, magnet, limit, count] {
            if (!self) return;
            self->SetCountText(count + 1);
            if (magnet)
                if (Collider* col = magnet->GetComponent<Collider>()) col->SetEnabled(true);
            self->SetMagnetsInPlace(limit, count + 1);
        });
        return;
    }
    // Reached when the tray is filled, or at once for a limit of 0. Setting canPlay lets Update
    // handle the pointer, and the countdown starts only now, so filling the tray costs the player
    // no time.
    if (rollUp) rollUp->Stop();
    canPlay = true;
    if (timer) timer->SetActive(true);
    SetCountdownStartTime(true);
    if (isFirstTime && Indicator1) Indicator1->SetActive(true);
}

}  // namespace orb
