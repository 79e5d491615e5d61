// The computer opponent: after a pause it picks a random magnet from its tray and drops it on a random
// spot of the board, trying harder on the hard level to keep clear of magnets already lying there.
#include <cmath>

#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/Transform.h"
#include "platform/World.h"

namespace orb {

namespace {
// Where the computer drops, in world units: on the board's flat top, clear of its rounded corners;
// and the height of that top.
constexpr float kDropHalfX = 3.4f;
constexpr float kDropHalfZ = 4.4f;
constexpr float kBoardTopY = -0.35f;

bool SlotHoldsMagnet(const Ref<GameObject>& slot) { return slot && slot->transform()->childCount() > 0; }
}  // namespace

Sequence MagnetGameController::AI() {
    co_await WaitForSeconds(2);
    SelectRandomMagnet();
}

void MagnetGameController::SelectRandomMagnet() {
    // A computer whose time ran out, or whose match is over, gives up its turn.
    if (!isTurn || !isSecondPlayer || matchDecided) return;
    const int n = static_cast<int>(secondMagnetPlaces.size());
    bool anyFilled = false;
    for (const auto& slot : secondMagnetPlaces) anyFilled = anyFilled || SlotHoldsMagnet(slot);
    // An empty tray would make the draw below spin for ever; the turn clock ends the turn instead.
    if (!anyFilled) return;

    int r = 0;
    if (n > 1) {
        for (;;) {
            r = Random::Range(n);
            if (r == randomNoForAI) continue;
            randomNoForAI = r;
            if (SlotHoldsMagnet(secondMagnetPlaces[r])) break;
        }
    } else {
        // With one slot "not the same index again" could never be met.
        randomNoForAI = 0;
    }
    GameObject* magnet = secondMagnetPlaces[r]->transform()->GetChild(0)->gameObject();
    currentSelectedMagnet = magnet;
    PickMagnet(magnet);
    canSecondPick = false;
}

void MagnetGameController::SetRandomPos() {
    const float x = Random::Range(-kDropHalfX, kDropHalfX);
    const float z = Random::Range(-kDropHalfZ, kDropHalfZ);
    raycastObject->SetPosition(Vec3{x, kBoardTopY, z});
}

void MagnetGameController::CheckRaycastAndPlaceMagnet() {
    // The hand may arrive after the turn's time ran out or the match was decided: no drop then.
    if (!isTurn || !isSecondPlayer || matchDecided) return;
    GameObject* picked = currentSelectedMagnet.get();
    Magnet* magnet = picked ? MagnetOf(picked) : nullptr;
    const float nearDistance = MatchSettings::i ? MatchSettings::i->distance : 0.0f;
    for (;;) {
        SetRandomPos();
        const Vec3 spot = raycastObject->position();
        if (indicator) {
            if (!indicator->activeSelf()) ShowIndicator();
            else HideIndicator();
            indicator->transform()->SetPosition(spot);
        }
        if (!magnet || magnet->isPlaced || !magnet->isPicked) return;
        if (difficultyCounter >= difficultyCounterLimit) break;
        bool nearPlaced = false;
        for (GameObject* g : World::Get().objects()) {
            if (g->destroying() || !g->activeInHierarchy() || !g->CompareTag(kPlacedMagnetTag)) continue;
            const Vec3 p = g->transform()->position();
            const float dx = p.x - spot.x, dz = p.z - spot.z;
            if (std::sqrt(dx * dx + dz * dz) <= nearDistance) {
                nearPlaced = true;
                break;
            }
        }
        if (!nearPlaced) break;
        ++difficultyCounter;
    }
    difficultyCounter = 0;
    PlaceMagnet(picked, raycastObject->position());
}

}  // namespace orb
