#pragma once
// A scripted player that plays one seat, or the solo tray, the way a person does: through the pointer.
// On its turn it waits as long as the computer opponent does, taps one of its tray magnets, waits for
// the hand to hold it and taps a board spot to drop it there.
//
// Seats follow the computer opponent's own rules, so both seats play alike: a random tray slot, never
// the one tried just before, and a random spot in the board rectangle that is re-drawn while it lies
// within the match's attraction distance of a magnet on the board, at most `rejectLimit` times (5 easy,
// 100 hard). The solo player takes the first tray magnet and aims at a free spot: the first of 100
// candidates clear of every board magnet's attraction distance, else the clearest of them.
// Like a person it never taps through a button or banner: such points are drawn again, and do not
// count against the rejections. A tap the game still does not take (a magnet lying under the spot)
// counts as missed, and the player taps again on a new spot.
#include <cstdint>
#include <optional>

#include "platform/Math.h"
#include "platform/Object.h"
#include "selfplay/SeedStream.h"

namespace orb {
class GameObject;
class MagnetGameController;
}  // namespace orb

namespace orb::selfplay {

class PointerPlayer {
public:
    enum class Seat { First, Second, Solo };

    PointerPlayer(Seat seat, int rejectLimit, uint64_t seed);

    // Called before every frame; injects at most one pointer event, handled in that frame.
    void Step();
    int missedTaps() const { return missed_; }

    // Seconds from the start of its turn (solo: from having nothing in hand) to the first tap.
    static constexpr double kSeatThink = 2.0;  // as the computer opponent waits
    static constexpr double kSoloThink = 1.0;

private:
    enum class State { Idle, Think, ReleaseMagnet, WaitHand, ReleaseSpot, CheckDrop, WaitLanding };

    bool MyTurn(const MagnetGameController& c) const;
    GameObject* ChooseMagnet(const MagnetGameController& c);
    Vec3 ChooseSpot(const MagnetGameController& c);
    Vec3 SeatSpot();
    Vec3 SoloSpot();
    static std::optional<Vec2> ScreenPoint(Vec3 world);
    bool Press(Vec3 world);
    void Release();

    Seat seat_;
    int rejectLimit_;
    SeedStream rng_;
    State state_ = State::Idle;
    bool armed_ = true;  // seats: a new turn may be played
    int lastSlot_ = 0;   // as the computer's randomNoForAI: starts at 0, never the same twice running
    double until_ = 0;   // game seconds
    Ref<GameObject> target_;
    Vec2 point_{};
    int missed_ = 0;
};

}  // namespace orb::selfplay
