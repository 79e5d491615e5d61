// Self-play on the real scene: matches from fixed seeds hold every invariant and repeat exactly, a
// match replays alone from its seed, game state broken on purpose is caught and named, and the
// subcommand of the shipped binary reports and exits as documented.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "match/CountdownTimer.h"
#include "platform/GameObject.h"
#include "platform/Sequence.h"
#include "platform/Transform.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"
#include "selfplay/BalanceReport.h"
#include "selfplay/SelfPlay.h"
#include "support/RunBinary.h"

namespace orb::selfplay {
namespace {

// Runs whole matches without a player and checks both sides of the invariant checker: sound
// matches must pass and repeat exactly, and state damaged on purpose must be reported. Damage and
// shortened clocks go in through the afterFrame hook, which reaches the live controllers through
// their static instances. The run then returns finished matches and breaks separately, and the
// tests compare the two lists with the seeds they asked for. The last tests start the binary
// itself and read its exit code, its output and the files it writes.
std::string Describe(const Result& r) {
    std::string s;
    for (const Break& b : r.breaks)
        s += "seed " + std::to_string(b.seed) + " frame " + std::to_string(b.frame) + ": " + b.invariant + ": " + b.detail + "\n";
    return s;
}

// Seeds 216 to 218 draw a two-player match, a solo level and a two-player match with snaps.
TEST(SelfPlay, FixedSeedsHoldEveryInvariantAndRepeat) {
    Options o;
    o.seed = 216;
    o.matches = 3;
    const Result a = selfplay::Run(o);
    // Stops here on a break, since the checks below need all three matches.
    ASSERT_TRUE(a.breaks.empty()) << Describe(a);
    ASSERT_EQ(a.matches.size(), 3u);
    std::set<Mode> modes;
    for (const auto& m : a.matches) {
        modes.insert(m.mode);
        EXPECT_GT(m.seconds, 0);
        EXPECT_GT(m.turns[0], 0) << "seat 1 dropped nothing in the match of seed " << m.seed;
    }
    // Guards the choice of seeds: if the draws changed so that one mode no longer came up, the
    // test would quietly cover less.
    EXPECT_TRUE(modes.count(Mode::Two) && modes.count(Mode::Solo));

    // Runs in the same process as the first, so state left over from it would show as a difference
    // too.
    const Result b = selfplay::Run(o);
    // Compared for equality with no tolerance, so a result that differs in the slightest fails.
    EXPECT_EQ(a.matches, b.matches);
    EXPECT_EQ(BalanceReport(a).Table(), BalanceReport(b).Table());
    EXPECT_EQ(BalanceReport(a).Svg(), BalanceReport(b).Svg());

    // What came before a match does not change it.
    Options alone = o;
    // Matches take consecutive seeds: 216 with three matches gives 216, 217 and 218, so this plays
    // 218 with nothing before it.
    alone.seed = a.matches.back().seed;
    alone.matches = 1;
    const Result c = selfplay::Run(alone);
    ASSERT_EQ(c.matches.size(), 1u) << Describe(c);
    EXPECT_EQ(c.matches[0], a.matches.back());
}

// A billion seconds is over thirty years, so the sequence is still waiting when the scene reloads.
Sequence Forever() { co_await WaitForSeconds(1e9); }

// Goes by scale because the result parts are revealed by growing from 0; a missing object counts
// as not shown.
bool Shown(const Ref<GameObject>& g) { return g && g->transform()->localScale().x > 0.001f; }

// Each case breaks one thing, once, as soon as `when` holds, in an easy six-magnet match against the
// computer.
struct Corruption {
    const char* name;
    // Compared with the reported invariant as a whole, so it has to match the checker's wording
    // exactly.
    const char* invariant;
    // Asked after each frame until it first holds; apply then runs once.
    std::function<bool(MagnetGameController&)> when;
    std::function<void(MagnetGameController&)> apply;
};

// Six is the total over both trays, so a test that uses this must play a six-magnet match or it
// never fires.
bool Dealt(MagnetGameController& c) { return c.tempMagnets.size() == 6 && c.canPlay; }

// The damage is kept small so that one rule alone breaks. The count case, for example, raises a
// counter without adding a magnet, and the parent case moves a magnet to the board while the
// counts stay as they were.
const Corruption kCorruptions[] = {
    {"count", "the counts match the trays", Dealt, [](MagnetGameController& c) { c.numberOfMagnets1 += 1; }},
    {"parent", "each dealt magnet is in exactly one place", Dealt,
     [](MagnetGameController& c) { c.tempMagnets[0]->transform()->SetParent(c.board->transform()); }},
    {"nan", "no NaN or runaway position", Dealt,
     [](MagnetGameController& c) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         c.tempMagnets[4]->transform()->SetLocalPosition({nan, 0, 0});
     }},
    {"marker", "the board clamp holds", [](MagnetGameController& c) { return c.indicator && c.indicator->activeInHierarchy(); },
     [](MagnetGameController& c) {
         Transform* t = c.indicator->transform();
         // Lowers the marker by 0.2 once, after the game has placed it for that frame, so the
         // checker sees it off its height.
         t->SetPosition(t->position() - Vec3{0, 0.2f, 0});
     }},
    {"screen", "one result screen per match",
     [](MagnetGameController&) {
         // Waits until the match result is visible, by its background or its draw part; showing
         // the solo background as well then makes two screens.
         const LevelCompleteForTwoPlayer* t = LevelCompleteForTwoPlayer::i.get();
         return t && (Shown(t->BG1) || Shown(t->draw));
     },
     [](MagnetGameController&) { LevelCompleteScript::i->bg->transform()->SetLocalScale({1, 1, 1}); }},
    {"sequence", "no sequence left running after a reload", Dealt,
     [](MagnetGameController&) { GameManager::i->StartCoroutine(Forever()); }},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

class SelfPlayBreak : public ::testing::TestWithParam<Corruption> {};

TEST_P(SelfPlayBreak, IsReportedWithItsSeedAndFrame) {
    const Corruption& k = GetParam();
    bool done = false;
    Options o;
    o.seed = 2;
    // A second match is asked for so that stopping at the break can be told from simply running
    // out of matches.
    o.matches = 2;
    o.mode = Mode::AI;
    o.pro = false;
    o.magnets = 6;
    o.afterFrame = [&] {
        MagnetGameController* c = MagnetGameController::i.get();
        // The controller can be missing between scenes, and done keeps the damage to a single
        // time, so that one break is expected.
        if (done || !c || !k.when(*c)) return;
        done = true;
        k.apply(*c);
    };
    const Result r = selfplay::Run(o);
    // If the condition never held, nothing was damaged and the checks below would mean nothing.
    ASSERT_TRUE(done);
    ASSERT_EQ(r.breaks.size(), 1u);
    EXPECT_EQ(r.breaks[0].invariant, k.invariant) << r.breaks[0].detail;
    EXPECT_EQ(r.breaks[0].seed, 2u);
    // The match index counts from 0, unlike the seed, which is the number given in the options.
    EXPECT_EQ(r.breaks[0].match, 0);
    EXPECT_GT(r.breaks[0].frame, 0);
    EXPECT_TRUE(r.matches.empty()) << "the run stops at the break";
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SelfPlayBreak, ::testing::ValuesIn(kCorruptions), [](const auto& info) { return std::string(info.param.name); });

// The two clocks that end a match, each shortened once the magnets are dealt, in both two-seat modes:
// the ending is read as such and the result agrees with it (the checker's rules), with no break.
struct ClockCase {
    const char* name;
    std::function<void()> shorten;
    Ending ending;
    Winner winner;
};

// Applied after every frame, so each has to bear repeating. The match clock is only ever lowered:
// setting it to 5 each time would keep it from running out.
const ClockCase kClocks[] = {
    // One second per turn is less than the players' two seconds of thought: seat 1 runs out first.
    {"turn", [] { MatchSettings::i->timeForTurn = 1; }, Ending::TurnTime, Winner::SecondSeat},
    // Five seconds of match: seat 1 has dropped once, seat 2 not yet, so seat 1 holds fewer.
    {"match", [] { if (CountdownTimer::i->currentTime > 5) CountdownTimer::i->currentTime = 5; }, Ending::MatchTime, Winner::FirstSeat},
};

class SelfPlayClock : public ::testing::TestWithParam<ClockCase> {};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

TEST_P(SelfPlayClock, EndsTheMatchByTheRules) {
    const ClockCase& k = GetParam();
    for (Mode mode : {Mode::AI, Mode::Two}) {
        SCOPED_TRACE(ModeName(mode));
        Options o;
        o.seed = 2;
        o.matches = 1;
        o.mode = mode;
        o.afterFrame = [&] {
            MagnetGameController* c = MagnetGameController::i.get();
            // Waits for the deal and for both settings objects, as the shorten functions use them
            // unchecked.
            if (c && c->tempMagnets.size() == 6 && MatchSettings::i && CountdownTimer::i) k.shorten();
        };
        const Result r = selfplay::Run(o);
        ASSERT_TRUE(r.breaks.empty()) << Describe(r);
        ASSERT_EQ(r.matches.size(), 1u);
        EXPECT_EQ(r.matches[0].ending, k.ending);
        EXPECT_EQ(r.matches[0].winner, k.winner);
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, SelfPlayClock, ::testing::ValuesIn(kClocks), [](const auto& info) { return std::string(info.param.name); });

// With keepGoing a break costs only its own match: seed 2 is damaged and leaves no row, while seed
// 3 is played to its end.
TEST(SelfPlay, KeepGoingGoesHomeAndPlaysOn) {
    bool done = false;
    Options o;
    o.seed = 2;
    o.matches = 2;
    o.keepGoing = true;
    o.afterFrame = [&] {
        MagnetGameController* c = MagnetGameController::i.get();
        // No magnet count is set here, so this relies on seed 2 drawing a six-magnet match; the
        // check for one break fails if it does not.
        if (done || !c || !Dealt(*c)) return;
        done = true;
        c->numberOfMagnets += 1;
    };
    const Result r = selfplay::Run(o);
    ASSERT_EQ(r.breaks.size(), 1u);
    EXPECT_EQ(r.breaks[0].seed, 2u);
    ASSERT_EQ(r.matches.size(), 1u) << Describe(r);
    EXPECT_EQ(r.matches[0].seed, 3u);
}

orb::test::RunResult Binary(const std::string& args) { return orb::test::RunOrbello("selfplay " + args); }

TEST(SelfPlayCommand, PlaysReportsAndWritesTheChart) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's folder; what an
    // earlier process with the same id left is removed first.
    const fs::path dir = fs::temp_directory_path() / ("orb_selfplay_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const orb::test::RunResult r = Binary("--matches 2 --seed 2 --data-dir " + orb::test::Quote(dir.string()));
    EXPECT_EQ(r.code, 0) << r.output();
    EXPECT_NE(r.out.find("ai easy 6 magnets"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("invariants: held on every frame of 2 matches"), std::string::npos) << r.out;
    std::ifstream svg(dir / "selfplay" / "report.svg");
    std::stringstream chart;
    chart << svg.rdbuf();
    // rfind with position 0 can match only at the very start, so this means that the chart begins
    // with the tag.
    EXPECT_EQ(chart.str().rfind("<svg", 0), 0u);
    EXPECT_NE(chart.str().find("</svg>"), std::string::npos);
    std::ifstream csv(dir / "selfplay" / "matches.csv");
    int lines = 0;
    for (std::string line; std::getline(csv, line);) ++lines;
    // Two matches and the header give three lines.
    EXPECT_EQ(lines, 3) << "a header and a row per match";

    // The report rebuilt from the rows, as for a run split over processes, is the run's own.
    const orb::test::RunResult merged = Binary("--report " + orb::test::Quote((dir / "selfplay" / "matches.csv").string()) +
                                                   " --data-dir " + orb::test::Quote((dir / "merged").string()));
    EXPECT_EQ(merged.code, 0) << merged.output();
    // Only the part before the line starting with "2 matches" is compared. If that line were
    // absent, find would return npos and the whole output would be kept, so its presence is
    // checked separately below.
    const auto table = [](const std::string& out) { return out.substr(0, out.find("\n2 matches")); };
    EXPECT_EQ(table(merged.out), table(r.out));
    EXPECT_NE(merged.out.find("\n2 matches"), std::string::npos) << merged.out;
    fs::remove_all(dir);
}

TEST(SelfPlayCommand, RefusesWhatTheGameCannotSetUp) {
    // Some lists lack a needed argument, such as "--seed 1" without --matches; others hold a value
    // or a combination that is refused, such as solo with a difficulty, or --report together with
    // --seed.
    for (const char* args : {"--seed 1", "--matches 2", "--matches 0 --seed 1", "--matches 1 --seed 1 --magnets 7",
                             "--matches 1 --seed 1 --time 12", "--matches 1 --seed 1 --mode solo --difficulty pro",
                             "--matches 1 --seed 1 --mode chess", "--matches 1 --seed 1 --fast", "--report",
                             "--report /nonexistent/matches.csv", "--report a.csv --seed 3"}) {
        SCOPED_TRACE(args);
        const orb::test::RunResult r = Binary(args);
        // Code 2 sets a refused command line apart from a successful run, which exits with 0.
        EXPECT_EQ(r.code, 2) << r.output();
        EXPECT_NE(r.output().find("orbello selfplay: "), std::string::npos) << r.output();
    }
}

}  // namespace
}  // namespace orb::selfplay
