#pragma once
// The controller's turn and level flags that it keeps to itself, read by their registered field names
// as scripts and snapshots read them. Self-play looks, it never writes through here.
#include "platform/Object.h"

namespace orb {
class MagnetGameController;
}

namespace orb::selfplay {

class ControllerView {
public:
    explicit ControllerView(const MagnetGameController& c) : c_(c) {}
    bool isFirstPlayer() const;
    bool isSecondPlayer() const;
    bool isTurn() const;
    bool matchDecided() const;
    bool isCompleted() const;  // solo: the level is decided
    int temp() const;          // solo: magnets still to place, as the tray label shows them
    float timeLeft() const;    // seconds left in the turn

private:
    const MagnetGameController& c_;
};

}  // namespace orb::selfplay
