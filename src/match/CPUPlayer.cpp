/*
 * Places one magnet per requested turn. Setting isCPUTurn is the request; the coroutine begun in
 * Start polls it every frame, draws a spot, instantiates the template there and then clears close
 * neighbours. The spot test goes by 2D colliders and the merge test by distance between positions,
 * so a magnet the first does not see can still be removed by the second.
 */
#include "match/CPUPlayer.h"

#include <cassert>
#include <cmath>

#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/Transform.h"
#include "platform/World.h"
#include "platform/physics/Physics2D.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(CPUPlayer, Component)

void CPUPlayer::Reflect(TypeBuilder<CPUPlayer>& t) {
    t.Field("circularAreaCenter", &CPUPlayer::circularAreaCenter)
        .Field("circularAreaRadius", &CPUPlayer::circularAreaRadius)
        .Field("magnetTemplate", &CPUPlayer::magnetTemplate)
        .Field("mergeDistance", &CPUPlayer::mergeDistance)
        .Field("isCPUTurn", &CPUPlayer::isCPUTurn)
        .Method("SetCPUTurn", &CPUPlayer::SetCPUTurn);
}

void CPUPlayer::Start() { StartCoroutine(CPUPlay()); }

// A turn requested during the first second waits in the flag. Requests made before the next poll
// collapse into one, and a turn that finds no spot is used up too.
Sequence CPUPlayer::CPUPlay() {
    co_await WaitForSeconds(1);
    for (;;) {
        if (isCPUTurn) {
            PlaceRandomMagnet();
            isCPUTurn = false;
        }
        co_await NextFrame();
    }
}

void CPUPlayer::PlaceRandomMagnet() {
    assert(circularAreaCenter && !magnetTemplate.empty() && "CPUPlayer needs its centre and template");
    if (!circularAreaCenter || magnetTemplate.empty()) return;
    std::optional<Vec3> p = GetRandomValidPosition();
    if (!p) {
        EventLog::Log("CPUPlayer: no free spot in the circle after " + std::to_string(kMaxSpotDraws) +
                      " tries; nothing placed");
        return;
    }
    GameObject* copy = World::Get().Instantiate(magnetTemplate, *p, Quat{}, nullptr);
    if (copy) CheckForMerging(copy);
}

std::optional<Vec3> CPUPlayer::GetRandomValidPosition() {
    const Vec3 centre = circularAreaCenter->position();
    for (int k = 0; k < kMaxSpotDraws; ++k) {
        const float a = Random::Range(0.0f, 360.0f) * kDeg2Rad;
        // The radius is drawn evenly, so spots crowd towards the centre: with radius 5, half the
        // draws fall within 2.5, a quarter of the area.
        const float r = Random::Range(0.0f, circularAreaRadius);
        // The up vector turned by a about z.
        const Vec3 p = centre + Vec3{-std::sin(a), std::cos(a), 0} * r;
        if (!IsPositionOccupied(p)) return p;
    }
    return std::nullopt;
}

bool CPUPlayer::IsPositionOccupied(Vec3 position) const {
    for (Collider2D* c : Physics2D::OverlapCircleAll(Vec2{position.x, position.y}, mergeDistance))
        if (c->gameObject()->CompareTag(kMagnetTag)) return true;
    return false;
}

void CPUPlayer::CheckForMerging(GameObject* newMagnet) {
    const Vec3 at = newMagnet->transform()->position();
    // A copy: Destroy is deferred, but the list must not shift under us either way.
    const std::vector<GameObject*> all = World::Get().objects();
    for (GameObject* g : all) {
        if (g == newMagnet || g->destroying() || !g->activeInHierarchy() || !g->CompareTag(kMagnetTag)) continue;
        // The comparison is strict: with mergeDistance 1, a magnet 0.9 away is destroyed and one
        // exactly 1 away stays.
        if (Vec3::Distance(g->transform()->position(), at) < mergeDistance) World::Get().Destroy(g);
    }
}

}  // namespace orb
