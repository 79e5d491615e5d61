#include "selfplay/PointerPlayer.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/GameManager.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Transform.h"
#include "platform/Screen.h"
#include "platform/World.h"
#include "platform/ui/UI.h"
#include "selfplay/ControllerView.h"

namespace orb::selfplay {

namespace {

// The board rectangle the computer opponent drops into, and the height of the board's top.
constexpr float kHalfX = 3.4f;
constexpr float kHalfZ = 4.4f;
constexpr float kTop = -0.35f;
// The solo player keeps this far inside the board's edge.
constexpr float kSoloRim = 0.3f;
constexpr int kSoloCandidates = 100;
// A magnet that the hand has not reached in this long was not picked by the tap.
constexpr double kHandWait = 1.0;  // seconds
// Draws of a spot under a button or banner before one is taken anyway.
constexpr int kCoveredDraws = 1000;

Magnet* MagnetOf(GameObject* g) { return g ? g->GetComponent<Magnet>() : nullptr; }

// Horizontal distance to the nearest magnet lying on the board (or falling onto it).
float Clearance(float x, float z) {
    float best = std::numeric_limits<float>::infinity();
    for (GameObject* g : World::Get().objects()) {
        if (g->destroying() || !g->activeInHierarchy() || !g->CompareTag(MagnetGameController::kPlacedMagnetTag)) continue;
        const Vec3 p = g->transform()->position();
        best = std::min(best, std::hypot(p.x - x, p.z - z));
    }
    return best;
}

}  // namespace

PointerPlayer::PointerPlayer(Seat seat, int rejectLimit, uint64_t seed) : seat_(seat), rejectLimit_(rejectLimit), rng_(seed) {}

bool PointerPlayer::MyTurn(const MagnetGameController& c) const {
    if (!c.canPlay) return false;
    const ControllerView v(c);
    switch (seat_) {
        case Seat::First: return v.isTurn() && v.isFirstPlayer();
        case Seat::Second: return v.isTurn() && v.isSecondPlayer();
        case Seat::Solo: return !v.isCompleted();
    }
    return false;
}

void PointerPlayer::Step() {
    MagnetGameController* c = MagnetGameController::i.get();
    if (!c) {
        state_ = State::Idle;
        return;
    }
    const bool mine = MyTurn(*c);
    switch (state_) {
        case State::Idle:
            if (!mine) {
                armed_ = true;
                return;
            }
            if (seat_ == Seat::Solo) {
                if (c->selectMagnet || !ChooseMagnet(*c)) return;
            } else if (!armed_) {
                return;  // this turn is played; the next one starts after the hand-over
            }
            armed_ = false;
            until_ = Time::time + (seat_ == Seat::Solo ? kSoloThink : kSeatThink);
            state_ = State::Think;
            return;
        case State::Think: {
            if (!mine) break;
            if (Time::time + 1e-9 < until_) return;
            GameObject* m = ChooseMagnet(*c);
            if (!m) break;
            target_ = m;
            // The magnet's origin is its underside; aim a little above it. Under a button or banner it
            // is out of reach: another draw next frame.
            if (!Press(m->transform()->position() + Vec3{0, 0.05f, 0})) return;
            state_ = State::ReleaseMagnet;
            return;
        }
        case State::ReleaseMagnet:
            Release();
            until_ = Time::time + kHandWait;
            state_ = State::WaitHand;
            return;
        case State::WaitHand: {
            if (!mine) break;
            Magnet* m = MagnetOf(target_.get());
            if (m && m->isPicked && c->selectMagnet) {
                if (!Press(ChooseSpot(*c))) break;
                state_ = State::ReleaseSpot;
                return;
            }
            if (Time::time < until_) return;
            ++missed_;
            until_ = Time::time;  // tap again at once
            state_ = State::Think;
            return;
        }
        case State::ReleaseSpot:
            Release();
            state_ = State::CheckDrop;
            return;
        case State::CheckDrop: {
            Magnet* m = MagnetOf(target_.get());
            if (m && m->isPlaced) {
                state_ = seat_ == Seat::Solo ? State::WaitLanding : State::Idle;
                return;
            }
            ++missed_;
            if (!mine || !Press(ChooseSpot(*c))) break;
            state_ = State::ReleaseSpot;
            return;
        }
        case State::WaitLanding:
            if (!c->selectMagnet) state_ = State::Idle;
            return;
    }
    state_ = State::Idle;
}

GameObject* PointerPlayer::ChooseMagnet(const MagnetGameController& c) {
    const auto& slots = seat_ == Seat::Second ? c.secondMagnetPlaces : c.userMagnetPlaces;
    auto held = [&](int k) -> GameObject* {
        const Ref<GameObject>& s = slots[k];
        return s && s->transform()->childCount() > 0 ? s->transform()->GetChild(0)->gameObject() : nullptr;
    };
    const int n = static_cast<int>(slots.size());
    if (seat_ == Seat::Solo) {
        for (int k = 0; k < n; ++k)
            if (GameObject* m = held(k)) return m;
        return nullptr;
    }
    bool any = false;
    for (int k = 0; k < n && !any; ++k) any = held(k) != nullptr;
    if (!any) return nullptr;
    if (n == 1) return held(0);
    for (;;) {
        const int r = rng_.Below(n);
        if (r == lastSlot_) continue;
        lastSlot_ = r;
        if (GameObject* m = held(r)) return m;
    }
}

Vec3 PointerPlayer::ChooseSpot(const MagnetGameController&) { return seat_ == Seat::Solo ? SoloSpot() : SeatSpot(); }

Vec3 PointerPlayer::SeatSpot() {
    const float near = MatchSettings::i ? MatchSettings::i->distance : 0.0f;
    for (int rejected = 0, covered = 0;;) {
        const float x = rng_.Between(-kHalfX, kHalfX);
        const float z = rng_.Between(-kHalfZ, kHalfZ);
        // Spots a person cannot tap are not candidates at all; the board is never covered for long.
        if (!ScreenPoint({x, kTop, z}) && ++covered < kCoveredDraws) continue;
        if (rejected >= rejectLimit_ || Clearance(x, z) > near) return {x, kTop, z};
        ++rejected;
    }
}

Vec3 PointerPlayer::SoloSpot() {
    const GameManager::Levels* level = GameManager::i ? GameManager::i->CurrentLevel() : nullptr;
    const float clear = level ? level->attractionPower : 0.0f;
    Vec3 best{0, kTop, 0};
    float bestClearance = -1;
    for (int k = 0; k < kSoloCandidates; ++k) {
        const float x = rng_.Between(-kHalfX + kSoloRim, kHalfX - kSoloRim);
        const float z = rng_.Between(-kHalfZ + kSoloRim, kHalfZ - kSoloRim);
        if (!ScreenPoint({x, kTop, z})) continue;
        const float d = Clearance(x, z);
        if (d > clear) return {x, kTop, z};
        if (d > bestClearance) {
            bestClearance = d;
            best = {x, kTop, z};
        }
    }
    return best;
}

std::optional<Vec2> PointerPlayer::ScreenPoint(Vec3 world) {
    Camera* cam = Camera::main();
    std::optional<Vec2> p = cam ? cam->WorldToScreenPoint(world) : std::nullopt;
    // A person does not tap the board through a button or a banner.
    if (!p || p->x < 0 || p->y < 0 || p->x >= Screen::width || p->y >= Screen::height || UI::Raycast(*p)) return std::nullopt;
    return p;
}

bool PointerPlayer::Press(Vec3 world) {
    std::optional<Vec2> p = ScreenPoint(world);
    if (!p) return false;
    point_ = *p;
    Input::Inject(point_, PointerAction::Press);
    return true;
}

void PointerPlayer::Release() { Input::Inject(point_, PointerAction::Release); }

}  // namespace orb::selfplay
