/*
 * Watches a self-play match from outside and reports the first broken rule it meets, with the
 * rule's name and a detail. Each Check compares the magnets, trays, drop marker and result screens
 * with the controller's own counts and with what earlier calls left in the members, so calls must
 * follow the match in order. The counts are kept when a result screen first appears. CheckResult
 * later tests the winner against them and against the ending worked out along the way.
 */
#include "selfplay/InvariantChecker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <sstream>

#include "core/GameManager.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "match/CountdownTimer.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"
#include "selfplay/ControllerView.h"

namespace orb::selfplay {

namespace {

constexpr float kTop = -0.35f;   // the board's top
constexpr float kHalfX = 3.6f;   // the board's half extents
constexpr float kHalfZ = 4.6f;
// Where a magnet may be at all: the board, both trays, the hands' reach and the highest jump.
constexpr float kReachX = 8, kReachZ = 12, kLowest = -2, kHighest = 6;
// A magnet lying on the board: its middle over the board, resting on the top.
constexpr float kOverEdge = 0.25f, kRestLow = -0.6f, kRestHigh = 0.4f;
constexpr float kMarkerSlack = 0.01f;

// Result screens, one bit each.
enum Screen : unsigned { kSoloScreen = 1, kMatchScreen = 2, kComputerScreen = 4, kDrawBanner = 8 };

// An active object may still be scaled to nothing, so being active is not enough. Only the x scale
// is tested.
bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy() && g->transform()->localScale().x > 0.001f; }

bool Finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::string Str(Vec3 p) {
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

std::string Name(GameObject* g, size_t k) { return "magnet " + std::to_string(k) + " (\"" + g->name + "\")"; }

std::string ScreenNames(unsigned bits) {
    std::string s;
    auto add = [&](unsigned b, const char* n) {
        if (!(bits & b)) return;
        if (!s.empty()) s += ", ";
        s += n;
    };
    add(kSoloScreen, "solo result");
    add(kMatchScreen, "two-player winner");
    add(kComputerScreen, "result against the computer");
    add(kDrawBanner, "draw");
    return s;
}

}  // namespace

std::optional<InvariantChecker::Failure> InvariantChecker::Check() {
    MagnetGameController* c = MagnetGameController::i.get();
    if (!c) return std::nullopt;  // between the reload's frames
    std::vector<GameObject*> dealt;
    if (mode_ == Mode::Solo) {
        // The controller's list can be longer than the level needs; only the first soloMagnets_
        // entries count as dealt.
        for (int k = 0; k < soloMagnets_ && k < static_cast<int>(c->userMagnets.size()); ++k) dealt.push_back(c->userMagnets[k].get());
        // Stays set once canPlay has been seen. From then on a hidden solo magnet is a failure and
        // the solo counts are compared.
        if (c->canPlay) filled_ = true;
    } else {
        for (const auto& m : c->tempMagnets) dealt.push_back(m.get());
    }
    // Must be saved before CheckMagnets refreshes now_, so that CheckResult can also try the
    // counts of the call before.
    before_ = now_;
    if (auto f = CheckMagnets(*c, dealt)) return f;
    if (auto f = CheckSlots(*c, dealt)) return f;
    if (auto f = CheckMarker(*c)) return f;
    // Must run before CheckScreens: the solo countdown test asks whether a screen had been seen
    // before this call, and CheckScreens updates that.
    WatchEnding(*c);
    return CheckScreens();
}

// Sorts each dealt magnet into one Place by its active state, parent, tag and body, then holds the
// totals against the controller's counts. Comparing each place with the one from the last call
// also yields the drops and take-backs.
std::optional<InvariantChecker::Failure> InvariantChecker::CheckMagnets(const MagnetGameController& c,
                                                                      const std::vector<GameObject*>& dealt) {
    const char* kPlace = "each dealt magnet is in exactly one place";
    const bool solo = mode_ == Mode::Solo;
    if (!solo && !dealt.empty() && MatchSettings::i) {
        // An odd setting is rounded down to two equal hands: 13 gives 2 * 6 = 12 magnets.
        const size_t expected = 2 * static_cast<size_t>(MatchSettings::i->noOfMagnets / 2);
        if (dealt.size() != expected)
            return Failure{kPlace, std::to_string(dealt.size()) + " magnets dealt for " + std::to_string(expected)};
    }
    if (solo) {
        const int n = soloMagnets_;
        if (c.numberOfMagnets != n)
            return Failure{"the counts match the trays",
                           "the level has " + std::to_string(n) + " magnets, the controller counts " + std::to_string(c.numberOfMagnets)};
        for (size_t k = dealt.size(); k < c.userMagnets.size(); ++k)
            if (GameObject* g = c.userMagnets[k].get(); g && g->activeInHierarchy())
                return Failure{kPlace, Name(g, k) + " is in play but beyond the level's " + std::to_string(n)};
    }
    // New entries start as Undealt, so a magnet's first appearance in a tray counts neither as a
    // drop nor as a take-back. Existing entries keep their place.
    places_.resize(dealt.size(), Place::Undealt);

    // Gives the seat whose tray holds this slot, 0 or 1, or -1 when the parent is no slot.
    auto slotSeat = [&](const Transform* parent) -> int {
        for (const auto& s : c.userMagnetPlaces)
            if (s && s->transform() == parent) return 0;
        for (const auto& s : c.secondMagnetPlaces)
            if (s && s->transform() == parent) return 1;
        return -1;
    };

    std::set<const GameObject*> seen;
    int inTray[2] = {0, 0}, jumping[2] = {0, 0}, landed = 0, held = 0;
    for (size_t k = 0; k < dealt.size(); ++k) {
        GameObject* g = dealt[k];
        if (!g || g->destroying()) return Failure{kPlace, "magnet " + std::to_string(k) + " is gone"};
        if (!seen.insert(g).second) return Failure{kPlace, Name(g, k) + " is dealt twice"};
        Magnet* m = g->GetComponent<Magnet>();
        if (!m) return Failure{kPlace, Name(g, k) + " has no Magnet"};
        Place place;
        if (!g->activeInHierarchy()) {
            // Solo magnets wait out of sight until the tray fill-in reaches them.
            if (!solo || filled_) return Failure{kPlace, Name(g, k) + " is hidden"};
            place = Place::Undealt;
        } else if (const Transform* parent = g->transform()->parent()) {
            const int seat = slotSeat(parent);
            if (seat < 0)
                return Failure{kPlace, Name(g, k) + " sits under " + parent->gameObject()->Path() + ", neither in a tray slot nor on the board"};
            if (solo && seat == 1) return Failure{kPlace, Name(g, k) + " is in the second tray in a solo level"};
            if (g->tag != MagnetGameController::kMagnetTag || m->isPlaced)
                return Failure{kPlace, Name(g, k) + " is in a tray slot but tagged \"" + g->tag + "\"" + (m->isPlaced ? " and placed" : "")};
            if (!solo && g->name != (seat == 0 ? MagnetGameController::kPlayer1 : MagnetGameController::kPlayer2))
                return Failure{kPlace, Name(g, k) + " is in the tray of seat " + std::to_string(seat + 1)};
            ++inTray[seat];
            if (m->isPicked) ++held;
            place = seat == 0 ? Place::TrayA : Place::TrayB;
        } else {
            // isPlaced is no test here: a magnet's first landing runs its first-frame step, which clears it.
            if (g->tag != MagnetGameController::kPlacedMagnetTag)
                return Failure{kPlace, Name(g, k) + " is loose: out of every tray but tagged \"" + g->tag + "\""};
            RigidBody* rb = g->GetComponent<RigidBody>();
            // A kinematic body is read as still in its jump; a dynamic one, or none at all, as
            // lying on the board.
            place = rb && rb->isKinematic() ? Place::Jump : Place::Board;
            // A solo level's end makes the board's magnets kinematic where they lie.
            if (place == Place::Jump && !m->isPlaced && !(solo && ControllerView(c).isCompleted()))
                return Failure{kPlace, Name(g, k) + " falls to the board but is not placed"};
            // In two-seat games the name still tells the owner after the magnet has left its tray.
            const int owner = solo || g->name == MagnetGameController::kPlayer1 ? 0 : 1;
            if (place == Place::Jump) ++jumping[owner];
            else ++landed;
        }

        const Vec3 p = g->transform()->position();
        // Finite has to be tested explicitly: comparisons with NaN are false, so the range tests
        // alone would let it through.
        if (!Finite(p) || std::abs(p.x) > kReachX || std::abs(p.z) > kReachZ || p.y < kLowest || p.y > kHighest)
            return Failure{"no NaN or runaway position", Name(g, k) + " at " + Str(p)};
        // Tighter limits once a magnet has landed: x within 3.85, z within 4.85, and y from -0.95
        // to 0.05.
        if (place == Place::Board && (std::abs(p.x) > kHalfX + kOverEdge || std::abs(p.z) > kHalfZ + kOverEdge || p.y < kTop + kRestLow ||
                      p.y > kTop + kRestHigh))
            return Failure{"no NaN or runaway position", Name(g, k) + " left the board: " + Str(p)};

        // Drops and take-backs, by the tray a magnet left or came back to.
        const Place was = places_[k];
        // Jump and Board count as one state, so landing is not a second drop, and a magnet pulled
        // back in mid-jump is still a take-back.
        const bool wasOut = was == Place::Jump || was == Place::Board;
        const bool isOut = place == Place::Jump || place == Place::Board;
        if ((was == Place::TrayA || was == Place::TrayB) && isOut) ++drops[was == Place::TrayA ? 0 : 1];
        if (wasOut && (place == Place::TrayA || place == Place::TrayB)) ++takenBack[place == Place::TrayA ? 0 : 1];
        // Indexed by position in the dealt list, so the history is right only while the controller
        // keeps that order between calls.
        places_[k] = place;
    }
    if (held > 1) return Failure{kPlace, std::to_string(held) + " tray magnets are held at once"};

    const char* kCounts = "the counts match the trays";
    if (solo) {
        const ControllerView v(c);
        // The two numbers differ by mode: in solo, magnets placed and magnets left to place; in
        // two-seat games, what each seat has left.
        now_ = Counts{c.counter, v.temp(), landed};
        // The level's end makes every magnet kinematic; the counts stand as they were decided.
        if (filled_ && !v.isCompleted()) {
            // In solo a jumping magnet is not counted yet; the counter has to match those that lie
            // on the board.
            if (c.counter != landed)
                return Failure{kCounts, "counter " + std::to_string(c.counter) + " with " + std::to_string(landed) + " magnets on the board"};
            if (v.temp() != c.numberOfMagnets - c.counter)
                return Failure{kCounts, "the tray label's count " + std::to_string(v.temp()) + " with " + std::to_string(c.counter) +
                                            " of " + std::to_string(c.numberOfMagnets) + " placed"};
        }
    } else if (!dealt.empty()) {
        now_ = Counts{c.numberOfMagnets, c.numberOfMagnets1, landed};
        // A falling magnet still belongs to its seat's count: 5 in the tray and 1 in the air must
        // read 6. The count goes down with the landing.
        const int want[2] = {inTray[0] + jumping[0], inTray[1] + jumping[1]};
        const int have[2] = {c.numberOfMagnets, c.numberOfMagnets1};
        for (int s = 0; s < 2; ++s)
            if (have[s] != want[s])
                return Failure{kCounts, "seat " + std::to_string(s + 1) + " counts " + std::to_string(have[s]) + " with " +
                                            std::to_string(inTray[s]) + " in its tray and " + std::to_string(jumping[s]) + " falling"};
    }
    return std::nullopt;
}

// Looks from the slots' side and finds what the loop over magnets cannot: two dealt magnets
// sharing a slot, or a child that was never dealt.
std::optional<InvariantChecker::Failure> InvariantChecker::CheckSlots(const MagnetGameController& c,
                                                                    const std::vector<GameObject*>& dealt) const {
    for (const auto* tray : {&c.userMagnetPlaces, &c.secondMagnetPlaces}) {
        for (const auto& s : *tray) {
            if (!s) continue;
            const Transform* t = s->transform();
            if (t->childCount() > 1)
                return Failure{"each dealt magnet is in exactly one place", s->Path() + " holds " + std::to_string(t->childCount()) + " magnets"};
            if (t->childCount() == 1) {
                GameObject* g = t->GetChild(0)->gameObject();
                if (std::find(dealt.begin(), dealt.end(), g) == dealt.end())
                    return Failure{"each dealt magnet is in exactly one place", s->Path() + " holds " + g->Path() + ", which was not dealt"};
            }
        }
    }
    return std::nullopt;
}

// Tests the marker's position, its height over the board and, across calls, that it does not rise
// while standing still. The last gap is dropped whenever the marker is hidden or the board is not
// directly under it, so a stale gap is not compared.
std::optional<InvariantChecker::Failure> InvariantChecker::CheckMarker(const MagnetGameController& c) {
    const char* kClamp = "the board clamp holds";
    GameObject* marker = c.indicator.get();
    if (!marker || !marker->activeInHierarchy()) {
        markerGap_.reset();
        return std::nullopt;
    }
    const Vec3 p = marker->transform()->position();
    // Every placement of the marker is a point of the board's top (a pointer hit, or the computer's
    // spot at the top's height); the clamp then only lets it down onto the curved rim.
    if (!Finite(p) || p.y > kTop + kMarkerSlack || std::abs(p.x) > kHalfX + kMarkerSlack || std::abs(p.z) > kHalfZ + kMarkerSlack)
        return Failure{kClamp, "the drop marker is at " + Str(p)};
    RaycastHit hit;
    // Starting 2 units above the marker, the ray meets the surface even if the marker has sunk
    // below it, and the gap then comes out negative. A magnet in the way is hit first, so the
    // board test fails.
    const bool overBoard = c.board && Physics::Raycast(Ray{p + Vec3{0, 2, 0}, Vec3{0, -1, 0}}, hit) && hit.gameObject == c.board.get();
    if (!overBoard) {
        markerGap_.reset();  // a magnet is under it: the clamp rests
        return std::nullopt;
    }
    const float gap = p.y - hit.point.y;
    if (gap < -kMarkerSlack) return Failure{kClamp, "the drop marker is " + std::to_string(-gap) + " below the board at " + Str(p)};
    // Left where it is, the marker closes on the surface; it never moves away from it.
    const bool still = markerGap_ && std::abs(markerAt_.x - p.x) < 1e-6f && std::abs(markerAt_.z - p.z) < 1e-6f;
    // With the marker at the same x and z, a gap going from 0.020 to 0.015 passes and one going
    // from 0.015 to 0.020 fails. The small allowance absorbs rounding.
    if (still && gap > *markerGap_ + 1e-5f)
        return Failure{kClamp, "the drop marker rose from " + std::to_string(*markerGap_) + " to " + std::to_string(gap) + " above the board at " + Str(p)};
    markerGap_ = gap;
    markerAt_ = p;
    return std::nullopt;
}

// Works out why the match ended from the clocks and flags at the first call that finds it decided.
// In two-seat games decided_ then freezes the answer, so later clock values cannot change it.
void InvariantChecker::WatchEnding(const MagnetGameController& c) {
    const CountdownTimer* countdown = CountdownTimer::i.get();
    // A countdown on an inactive object is ignored, whatever time it holds.
    const bool zero = countdown && countdown->gameObject()->activeInHierarchy() && countdown->currentTime <= 0;
    if (mode_ == Mode::Solo) {
        // The level's countdown check starts where the countdown reaches zero, before any result.
        if (zero && screensSeen_ == 0) countdownZero_ = true;
        return;
    }
    const ControllerView v(c);
    if (decided_ || !v.matchDecided()) return;
    decided_ = true;
    // The controller's turn clock runs before the countdown in a frame, so it decides a tie.
    const bool seatOnTurn = v.isFirstPlayer() || v.isSecondPlayer();
    // The turn clock is the cause when a seat still has its flag but isTurn is off and no time is
    // left. The seat with the flag is the loser.
    if (seatOnTurn && !v.isTurn() && v.timeLeft() <= 0) {
        ending_ = Ending::TurnTime;
        loserOnTurn_ = v.isFirstPlayer() ? 0 : 1;
    } else if (zero) {
        ending_ = Ending::MatchTime;
    } else {
        // What remains when neither clock explains the end.
        ending_ = Ending::EmptyTray;
    }
}

// Meaningful once the match is over: until the countdown has been seen at zero, solo answers
// BoardFull.
Ending InvariantChecker::ending() const {
    if (mode_ == Mode::Solo) return countdownZero_ ? Ending::LevelTime : Ending::BoardFull;
    return ending_;
}

std::optional<InvariantChecker::Failure> InvariantChecker::CheckScreens() {
    unsigned bits = 0;
    if (const LevelCompleteScript* s = LevelCompleteScript::i.get(); s && Shown(s->bg)) bits |= kSoloScreen;
    if (const LevelCompleteForTwoPlayer* t = LevelCompleteForTwoPlayer::i.get()) {
        if (Shown(t->BG)) bits |= kMatchScreen;
        if (Shown(t->BG1)) bits |= kComputerScreen;
        if (Shown(t->draw)) bits |= kDrawBanner;
    }
    // Taken only at the first screen seen, so counts that change while the result is showing do
    // not affect CheckResult.
    if (screensSeen_ == 0 && bits != 0) {
        atResult_ = now_;
        beforeResult_ = before_;
    }
    // Bits add up over the match, so two screens shown one after the other fail just like two at
    // once.
    screensSeen_ |= bits;
    const unsigned allowed = mode_ == Mode::Solo ? kSoloScreen : mode_ == Mode::Two ? (kMatchScreen | kDrawBanner) : (kComputerScreen | kDrawBanner);
    if (screensSeen_ & ~allowed) return Failure{"one result screen per match", std::string("a ") + ModeName(mode_) + " match showed the " + ScreenNames(screensSeen_ & ~allowed)};
    if (std::popcount(screensSeen_) > 1) return Failure{"one result screen per match", "shown: " + ScreenNames(screensSeen_)};
    return std::nullopt;
}

// Tells whether the winner fits the ending and the counts, which are magnets left: fewer is
// better. A lost turn clock decides by itself, without looking at the counts.
bool InvariantChecker::TwoSeatRule(Winner w, const Counts& k) const {
    const int m1 = k.first, m2 = k.second;
    switch (ending_) {
        case Ending::TurnTime: return w == (loserOnTurn_ == 0 ? Winner::SecondSeat : Winner::FirstSeat);
        // With 2 left against 5, seat 1 has to win; equal counts have to be a draw.
        case Ending::MatchTime: return w == (m1 < m2 ? Winner::FirstSeat : m2 < m1 ? Winner::SecondSeat : Winner::Draw);
        default:
            if (m1 == 0 && m2 >= 1) return w == Winner::FirstSeat;
            if (m1 >= 1 && m2 == 0) return w == Winner::SecondSeat;
            // With neither or both trays empty, only a draw on equal counts passes, so 3 against 4
            // fits no winner at all.
            return m1 == m2 && w == Winner::Draw;
    }
}

bool InvariantChecker::SoloRule(Winner w, const Counts& k) const {
    // Won exactly when every magnet of the level was counted on the board; only the countdown loses.
    const bool full = k.first == static_cast<int>(places_.size());
    // A loss needs the countdown. Once it has reached zero, the count alone decides: of 8 magnets,
    // 8 placed must be a win and 7 a loss.
    if (!countdownZero_ && w != Winner::FirstSeat) return false;
    return (w == Winner::FirstSeat) == full;
}

// Needs a result screen to have been seen, since the saved counts are filled in then. It judges by
// the ending worked out here and does not read the one passed in.
std::optional<InvariantChecker::Failure> InvariantChecker::CheckResult(Winner w, Ending) const {
    // The decision may have read the trays a frame before the screen appeared.
    const bool ok = mode_ == Mode::Solo ? (SoloRule(w, atResult_) || SoloRule(w, beforeResult_))
                                        : (TwoSeatRule(w, atResult_) || TwoSeatRule(w, beforeResult_));
    if (ok) return std::nullopt;
    // These lists are indexed by enum value, so their order must follow Winner and Ending.
    static const char* kWinner[] = {"seat 1 wins", "seat 2 wins", "draw"};
    static const char* kSolo[] = {"won", "lost", "draw"};
    static const char* kEnding[] = {"empty tray", "match time", "turn time", "board full", "level time"};
    std::ostringstream s;
    s << (mode_ == Mode::Solo ? kSolo : kWinner)[static_cast<int>(w)] << " by " << kEnding[static_cast<int>(ending())] << " with counts "
      << atResult_.first << " and " << atResult_.second << ", " << atResult_.landed << " on the board";
    return Failure{"the result follows the rules", s.str()};
}

}  // namespace orb::selfplay
