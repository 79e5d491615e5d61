// Take-back of collided magnets into the tray of the player who placed last.
#include "core/GameManager.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/RigidBody.h"

namespace orb {

namespace {

// A null object or one without a collider is passed over, so list entries can be handed in
// unchecked.
void SetColliderEnabled(GameObject* g, bool on) {
    if (!g) return;
    if (Collider* c = g->GetComponent<Collider>()) c->SetEnabled(on);
}

}  // namespace

// Undoes what PlaceMagnet and LandingCommon did to a magnet, making it pickable again. In
// two-player and computer matches the name decides in TryPick who may pick it, so a new ownerMark
// changes its owner; solo passes null and the name stays.
void MagnetGameController::ReturnToTray(GameObject* c, GameObject* slot, const char* ownerMark, float attractDistance) {
    c->tag = kMagnetTag;
    if (ownerMark) c->name = ownerMark;
    SetColliderEnabled(c, false);
    // Kinematic again, so that physics does not pull against the tweens below; the next landing
    // frees the body.
    if (RigidBody* body = c->GetComponent<RigidBody>()) body->SetKinematic(true);
    if (Magnet* m = MagnetOf(c)) {
        m->magnetProperties.attractDistance = attractDistance;
        // PointerWork and CheckForRaycast refuse a magnet with isPlaced or isPicked set, so both
        // must be cleared here.
        m->isPlaced = m->isPicked = m->isCollided = false;
        m->SetEnabled(false);
        m->ShowOwner();
    }
    // The zero targets of both tweens are local, so the slot has to be the parent before they
    // start.
    c->transform()->SetParent(slot->transform(), true);
    Tweens::LocalJump(c->transform(), Vec3{0, 0, 0}, 1.0f, 1, 0.25f);
    Tweens::LocalRotate(c->transform(), Vec3{0, 0, 0}, 0.25f);
}

// The flags are read after the wait, not before: when several calls are waiting, the first to
// resume does the work and clears moveBack, and the others end at the check.
Sequence MagnetGameController::MoveBack(bool x) {
    if (x) co_await WaitForSeconds(1.0);
    if (alreadyRunningBack || !moveBack) co_return;
    GameManager* gm = GameManager::i.get();
    if (!gm) co_return;
    const GameManager::Mode mode = gm->modes;
    // The level is decided: nothing may fly back under the result screen or reopen input.
    if (mode == GameManager::Mode::Solo && isCompleted) co_return;

    alreadyRunningBack = true;
    canPlay = false;

    std::vector<Ref<GameObject>> stillJumping;
    const std::vector<Ref<GameObject>> entries = collidedMagnets;
    for (const Ref<GameObject>& entry : entries) {
        GameObject* c = entry.get();
        // A magnet listed twice is returned and counted once, because ReturnToTray has already
        // retagged it when its second entry comes up.
        if (!c || c->tag == kMagnetTag) continue;  // gone, or already back in a tray
        Magnet* m = MagnetOf(c);
        RigidBody* body = c->GetComponent<RigidBody>();
        // Caught mid-jump: its landing would free it inside the tray. Its own contact started a
        // take-back of its own, which finds it landed.
        if (m && m->isPlaced && body && body->isKinematic()) {
            stillJumping.push_back(entry);
            continue;
        }
        switch (mode) {
            case GameManager::Mode::Solo: {
                GameObject* slot = FirstFreeSlot(userMagnetPlaces);
                // This break leaves the switch, not the loop: without a free slot the magnet stays
                // on the board and the counts stay as they are.
                if (!slot) break;
                const GameManager::Levels* level = gm->CurrentLevel();
                ReturnToTray(c, slot, nullptr, level ? level->attractionPower : (m ? m->magnetProperties.attractDistance : 0.0f));
                // Reverses SoloLanding: after three landings counter is 3, and two returned
                // magnets bring it to 1 while temp rises by 2.
                counter -= 1;
                temp += 1;
                SetCountText(temp);
                break;
            }
            case GameManager::Mode::OfflineTwoPlayer:
            case GameManager::Mode::AI: {
                const std::vector<Ref<GameObject>>* tray = nullptr;
                const char* mark = nullptr;
                // Points at the count the landing has just lowered: from 3, a placement leaves 2,
                // and two returned magnets make it 4.
                int* count = nullptr;
                if (isFirstPlayer) {
                    tray = &userMagnetPlaces;
                    mark = kPlayer1;
                    count = &numberOfMagnets;
                } else if (isSecondPlayer) {
                    tray = &secondMagnetPlaces;
                    mark = kPlayer2;
                    count = &numberOfMagnets1;
                }
                if (!tray) break;
                GameObject* slot = FirstFreeSlot(*tray);
                if (!slot) break;
                // Without match settings the magnet keeps its own distance; the 0 is passed only
                // when there is no Magnet, and then ReturnToTray does not use it.
                const float distance = MatchSettings::i ? MatchSettings::i->distance : (m ? m->magnetProperties.attractDistance : 0.0f);
                ReturnToTray(c, slot, mark, distance);
                *count += 1;
                break;
            }
            case GameManager::Mode::Multiplayer:
                break;
        }
    }

    switch (mode) {
        case GameManager::Mode::Multiplayer:
            co_return;  // no flow: the list and both flags stay as they are
        case GameManager::Mode::OfflineTwoPlayer:
        case GameManager::Mode::AI:
            for (const auto& t : tempMagnets) SetColliderEnabled(t.get(), true);
            if (matchDecided) break;  // the magnets still count, but no turn follows an ending
            canPlay = false;
            if (isFirstPlayer) {
                if (mode == GameManager::Mode::AI) CPUTurn();
                else Player2Turn();
            } else if (isSecondPlayer) {
                Player1Turn();
            }
            break;
        case GameManager::Mode::Solo:
            for (const auto& u : userMagnets) SetColliderEnabled(u.get(), true);
            canPlay = true;
            break;
    }

    // Magnets still in the air stay listed and keep moveBack true, so a later call gets past the
    // flag check and handles them.
    collidedMagnets = stillJumping;
    alreadyRunningBack = false;
    moveBack = !stillJumping.empty();
}

}  // namespace orb
