/*
 * Turns the matches of a self-play result into a text table and an SVG chart. Both first sort the
 * matches into the same groups: two-seat games by mode, difficulty and magnet count, solo games by
 * level. The groups hold pointers into the result's match list, so that list must stay unchanged
 * while they are in use. Ordered maps fix the order of rows and bars, which keeps the output
 * repeatable for equal input.
 */
#include "selfplay/BalanceReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

namespace orb::selfplay {

namespace {

// The matches behind one row with their running tallies. Add keeps the three members in step, so
// the wins sum to the number of matches.
struct Group {
    std::vector<const MatchRecord*> m;
    int wins[3] = {0, 0, 0};  // by Winner
    // Indexed by the numeric value of Ending. The two-seat rows print from it; the solo table does
    // not.
    int endings[5] = {0, 0, 0, 0, 0};
};

using Key = std::tuple<int, int, int>;  // mode, hard, magnets

// The format must hold one conversion that takes a double. Output beyond 63 characters is cut.
std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Pads to line up in a column: 1 of 8 gives " 12.5%". A zero whole gives a dash instead of a
// division by zero.
std::string Pct(int part, int whole) { return whole ? Fmt("%5.1f%%", 100.0 * part / whole) : "    -"; }

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 3, 9, 4, 8 sorts to 3, 4, 8, 9 and gives 6. An empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// Keeps the address of the record, so it must be an element of the result and not a temporary
// copy.
void Add(Group& g, const MatchRecord& r) {
    g.m.push_back(&r);
    ++g.wins[static_cast<int>(r.winner)];
    ++g.endings[static_cast<int>(r.ending)];
}

// Key order puts easy before hard within a mode, and fewer magnets before more.
std::map<Key, Group> TwoSeatGroups(const Result& res) {
    std::map<Key, Group> groups;
    for (const auto& r : res.matches)
        if (r.mode != Mode::Solo) Add(groups[{static_cast<int>(r.mode), r.pro ? 1 : 0, r.magnets}], r);
    return groups;
}

std::map<int, Group> SoloGroups(const Result& res) {
    std::map<int, Group> levels;
    for (const auto& r : res.matches)
        if (r.mode == Mode::Solo) Add(levels[r.level], r);
    return levels;
}

std::string GroupLabel(const Key& k) {
    const auto [mode, hard, magnets] = k;
    return std::string(ModeName(static_cast<Mode>(mode))) + (hard ? " hard " : " easy ") + std::to_string(magnets) + " magnets";
}

// Replaces character by character in one pass, so the ampersand of an inserted entity is not
// escaped again. Quotes pass unchanged, which suits element text but not attribute values.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) o += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return o;
}

}  // namespace

std::string BalanceReport::Table() const {
    std::string out;
    char line[512];
    const auto groups = TwoSeatGroups(r_);
    if (!groups.empty()) {
        out += "Two seats (seat 1 moves first; in ai the computer is seat 2)\n";
        std::snprintf(line, sizeof line, "%-22s %7s %7s %7s %7s %8s %8s %7s %7s %7s %6s %6s %6s\n", "mode", "matches", "seat 1", "seat 2",
                      "draw", "med. s", "mean s", "turns", "back 1", "back 2", "empty", "match", "clock");
        out += line;
        Group all[2];  // by mode
        // Formats one group. The column widths repeat those of the header above, so change both
        // together.
        auto row = [&](const std::string& label, const Group& g) {
            std::vector<double> secs, turns, back1, back2;
            for (const MatchRecord* r : g.m) {
                secs.push_back(r->seconds);
                turns.push_back(r->turns[0] + r->turns[1]);
                back1.push_back(r->takenBack[0]);
                back2.push_back(r->takenBack[1]);
            }
            const int n = static_cast<int>(g.m.size());
            std::snprintf(line, sizeof line, "%-22s %7d %7s %7s %7s %8.1f %8.1f %7.1f %7.2f %7.2f %6d %6d %6d\n", label.c_str(), n,
                          Pct(g.wins[0], n).c_str(), Pct(g.wins[1], n).c_str(), Pct(g.wins[2], n).c_str(), Median(secs), Mean(secs),
                          Mean(turns), Mean(back1), Mean(back2), g.endings[static_cast<int>(Ending::EmptyTray)],
                          g.endings[static_cast<int>(Ending::MatchTime)], g.endings[static_cast<int>(Ending::TurnTime)]);
            out += line;
        };
        for (const auto& [key, g] : groups) {
            row(GroupLabel(key), g);
            // Totals add the matches again instead of averaging the rows, so a group of 900
            // matches weighs nine times as much as one of 100.
            for (const MatchRecord* r : g.m) Add(all[std::get<0>(key) == static_cast<int>(Mode::AI) ? 0 : 1], *r);
        }
        if (!all[0].m.empty()) row("ai, all", all[0]);
        if (!all[1].m.empty()) row("two, all", all[1]);
        out += "  turns: drops by both seats; back 1/2: magnets taken back into each seat's tray;\n"
               "  endings: a turn began on an empty tray / the match countdown ran out / a turn's clock ran out\n";
    }

    const auto levels = SoloGroups(r_);
    if (!levels.empty()) {
        if (!out.empty()) out += "\n";
        out += "Solo levels (scripted player)\n";
        std::snprintf(line, sizeof line, "%-6s %7s %7s %7s %7s %8s %7s %7s\n", "level", "magnets", "played", "won", "share", "med. s", "turns",
                      "back");
        out += line;
        int played = 0, won = 0;
        for (const auto& [level, g] : levels) {
            std::vector<double> secs, turns, back;
            for (const MatchRecord* r : g.m) {
                secs.push_back(r->seconds);
                turns.push_back(r->turns[0]);
                back.push_back(r->takenBack[0]);
            }
            const int n = static_cast<int>(g.m.size());
            played += n;
            won += g.wins[0];
            // Levels are stored from 0 and shown from 1. The magnet count comes from the first
            // match, which exists because a group is created only when a match is added to it.
            std::snprintf(line, sizeof line, "%-6d %7d %7d %7d %7s %8.1f %7.1f %7.2f\n", level + 1, g.m.front()->magnets, n, g.wins[0],
                          Pct(g.wins[0], n).c_str(), Median(secs), Mean(turns), Mean(back));
            out += line;
        }
        std::snprintf(line, sizeof line, "%-6s %7s %7d %7d %7s\n", "all", "", played, won, Pct(won, played).c_str());
        out += line;
    }
    int missed = 0;
    for (const auto& r : r_.matches) missed += r.missedTaps;
    if (r_.frames > 0)
        std::snprintf(line, sizeof line, "\n%zu matches, %.0f game seconds, %lld frames; %d taps the game did not take\n", r_.matches.size(),
                      r_.gameSeconds, static_cast<long long>(r_.frames), missed);
    else
        std::snprintf(line, sizeof line, "\n%zu matches; %d taps the game did not take\n", r_.matches.size(), missed);
    out += line;
    if (!r_.breaks.empty()) {
        std::snprintf(line, sizeof line, "%zu matches broke an invariant (left out above):\n", r_.breaks.size());
        out += line;
        for (const Break& b : r_.breaks) {
            std::snprintf(line, sizeof line, "  seed %llu (%s), frame %lld: %s: ", static_cast<unsigned long long>(b.seed), b.setup.c_str(),
                          static_cast<long long>(b.frame), b.invariant.c_str());
            // The detail is appended outside the fixed buffer, so its length is not limited by it.
            out += line + b.detail + "\n";
        }
    }
    return out;
}

std::string BalanceReport::Svg() const {
    const auto groups = TwoSeatGroups(r_);
    const auto levels = SoloGroups(r_);
    const int width = 960, left = 200, barW = 600, rowH = 26;
    // A part without data takes no height. Three groups need 70 + 3 * 26 = 148, so the solo part
    // starts at 198 and the picture is 198 + 260 + 20 = 478 high, or 218 without solo levels.
    const int twoH = groups.empty() ? 0 : 70 + rowH * static_cast<int>(groups.size());
    const int soloTop = 50 + twoH, soloH = levels.empty() ? 0 : 260;
    const int height = soloTop + soloH + 20;
    std::string s;
    char b[512];
    std::snprintf(b, sizeof b,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" "
                  "font-size=\"13\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n",
                  width, height, width, height);
    s += b;
    std::snprintf(b, sizeof b, "<text x=\"20\" y=\"28\" font-size=\"18\" font-weight=\"bold\">Orbello self-play: %zu matches</text>\n",
                  r_.matches.size());
    s += b;

    if (!groups.empty()) {
        int y = 60;
        s += "<text x=\"20\" y=\"" + std::to_string(y) + "\" font-weight=\"bold\">Who wins, by mode, difficulty and magnets</text>\n";
        const char* colours[3] = {"#3b6fb6", "#d9822b", "#a0a0a0"};
        const char* names[3] = {"seat 1", "seat 2", "draw"};
        for (int k = 0; k < 3; ++k) {
            std::snprintf(b, sizeof b, "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"%s\"/><text x=\"%d\" y=\"%d\">%s</text>\n",
                          left + 330 + k * 90, y - 11, colours[k], left + 346 + k * 90, y, names[k]);
            s += b;
        }
        y += 16;
        for (const auto& [key, g] : groups) {
            const int n = static_cast<int>(g.m.size());
            std::snprintf(b, sizeof b, "<text x=\"20\" y=\"%d\">%s (%d)</text>\n", y + 15, Escape(GroupLabel(key)).c_str(), n);
            s += b;
            double x = left;
            // Seat 1, then draws in the middle, then seat 2.
            for (int part : {0, 2, 1}) {
                // Widths stay unrounded so that the three parts meet and fill the bar. Of 10
                // matches, 6 won by seat 1, 1 drawn and 3 won by seat 2 give 360, 60 and 180 of
                // the 600 pixels.
                const double w = n ? barW * static_cast<double>(g.wins[part]) / n : 0;
                std::snprintf(b, sizeof b, "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\"/>\n", x, y + 2, w, rowH - 6,
                              colours[part]);
                s += b;
                // Labels only parts wide enough to hold the text, those above roughly 5.7 percent.
                // A positive width also means n is not zero in the division below.
                if (w > 34) {
                    std::snprintf(b, sizeof b, "<text x=\"%.1f\" y=\"%d\" fill=\"#ffffff\" text-anchor=\"middle\">%.0f%%</text>\n", x + w / 2,
                                  y + 16, 100.0 * g.wins[part] / n);
                    s += b;
                }
                x += w;
            }
            y += rowH;
        }
    }

    if (!levels.empty()) {
        const int top = soloTop + 20, plotH = 180, plotLeft = 60, plotW = width - plotLeft - 40;
        s += "<text x=\"20\" y=\"" + std::to_string(soloTop + 10) + "\" font-weight=\"bold\">Solo: share of each level won by the scripted player</text>\n";
        for (int pct : {0, 50, 100}) {
            // SVG y grows downward, so the share is taken off the bottom line: 50 percent lies 90
            // pixels above it.
            const int yy = top + plotH - plotH * pct / 100;
            std::snprintf(b, sizeof b,
                          "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#dddddd\"/><text x=\"%d\" y=\"%d\" text-anchor=\"end\">%d%%</text>\n",
                          plotLeft, yy, plotLeft + plotW, yy, plotLeft - 6, yy + 4, pct);
            s += b;
        }
        // The map is ordered and not empty here, so its last key is the highest level played. Bars
        // are placed by level number, and a level without matches leaves a gap. With 20 as the
        // last level shown, a slot is 860 / 20 = 43 pixels and its bar 39.
        const int lastLevel = levels.rbegin()->first;
        const double slot = static_cast<double>(plotW) / (lastLevel + 1);
        for (const auto& [level, g] : levels) {
            const int n = static_cast<int>(g.m.size());
            const double share = n ? static_cast<double>(g.wins[0]) / n : 0;
            const double h = plotH * share;
            std::snprintf(b, sizeof b, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#3b9c6f\"/>\n", plotLeft + slot * level + 2,
                          top + plotH - h, slot - 4, h);
            s += b;
            std::snprintf(b, sizeof b, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%d</text>\n", plotLeft + slot * (level + 0.5),
                          top + plotH + 16, level + 1);
            s += b;
        }
        std::snprintf(b, sizeof b, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">level</text>\n", plotLeft + plotW / 2, top + plotH + 34);
        s += b;
    }
    s += "</svg>\n";
    return s;
}

}  // namespace orb::selfplay
