#pragma once
// What must hold after every frame of a match, from the moment the loading screen starts the mode to
// the reload that follows its result; and, at the result, that it follows the rules from the trays.
// Also tallies the drops and take-backs it sees by comparing each magnet's place from frame to frame.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "selfplay/SelfPlay.h"

namespace orb {
class GameObject;
class MagnetGameController;
}  // namespace orb

namespace orb::selfplay {

class InvariantChecker {
public:
    struct Failure {
        std::string invariant;
        std::string detail;
    };

    // soloMagnets: the level's count, read at its start (a won level moves the level counter on).
    InvariantChecker(Mode mode, int soloMagnets) : mode_(mode), soloMagnets_(soloMagnets) {}

    std::optional<Failure> Check();
    // At the first frame of the result screen: the winner and the way the match ended must agree
    // with the trays as they stood.
    std::optional<Failure> CheckResult(Winner w, Ending e) const;

    // How the match was decided, read at the frame it was (two seats), or from the countdown (solo).
    Ending ending() const;
    bool resultShowing() const { return screensSeen_ != 0; }

    std::array<int, 2> drops{};
    std::array<int, 2> takenBack{};

private:
    enum class Place { Undealt, TrayA, TrayB, Jump, Board };
    struct Counts {
        int first = 0, second = 0;  // two seats: the trays' counts; solo: counter and temp
        int landed = 0;             // solo: magnets lying on the board
    };

    std::optional<Failure> CheckMagnets(const MagnetGameController& c, const std::vector<GameObject*>& dealt);
    std::optional<Failure> CheckSlots(const MagnetGameController& c, const std::vector<GameObject*>& dealt) const;
    std::optional<Failure> CheckMarker(const MagnetGameController& c);
    std::optional<Failure> CheckScreens();
    void WatchEnding(const MagnetGameController& c);
    bool TwoSeatRule(Winner w, const Counts& k) const;
    bool SoloRule(Winner w, const Counts& k) const;

    Mode mode_;
    int soloMagnets_;
    std::vector<Place> places_;
    bool filled_ = false;     // solo: the tray fill-in has finished
    bool decided_ = false;    // two seats: matchDecided has been seen
    Ending ending_ = Ending::EmptyTray;
    int loserOnTurn_ = -1;    // turn time: the seat whose clock ran out
    bool countdownZero_ = false;
    unsigned screensSeen_ = 0;
    Counts now_, before_;     // this frame's and the previous frame's
    Counts atResult_, beforeResult_;  // at the first frame of the result screen, and the frame before
    std::optional<float> markerGap_;  // the drop marker's height above the board last frame
    Vec3 markerAt_{};
};

}  // namespace orb::selfplay
