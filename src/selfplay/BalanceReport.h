#pragma once
// The balance report of a self-play run: win rates of the two seats by mode, difficulty and magnet
// count, draws, match lengths, turns and take-backs, and the share of solo levels won; as a terminal
// table and as an SVG chart. Both depend only on the matches played, so the same seed gives the same
// bytes.
#include <string>

#include "selfplay/SelfPlay.h"

namespace orb::selfplay {

class BalanceReport {
public:
    explicit BalanceReport(const Result& r) : r_(r) {}
    std::string Table() const;
    std::string Svg() const;

private:
    const Result& r_;
};

}  // namespace orb::selfplay
