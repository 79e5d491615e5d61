#pragma once
// Runs a parsed script against the live engine, one fixed-length frame at a time.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>

#include "platform/script/RefEval.h"
#include "platform/script/Script.h"

namespace orb::script {

enum Exit { kPassed = 0, kExpectFailed = 1, kScriptError = 2 };

class ScriptRunner {
public:
    ScriptRunner(const Script& script, double frameSeconds, std::ostream& err);

    // The `seed` and `setting` lines before the first frame take effect before the scene is built, so
    // components read them when they wake. Returns the seed to use (`fallback` when the script sets none).
    uint64_t ApplyPreamble(uint64_t fallback);
    // Runs every other command in order. 1 with "expect failed: line N: ...: got ..." on the first
    // failed expectation, 2 with "script line N: ..." when a command cannot be carried out. Stops
    // after the frame in which the game quit (0) or a termination signal came (128 + the signal).
    int Run();

    // After every frame the script runs (an on-screen replay shows it; the demo takes its pictures).
    std::function<void()> onFrame;
    // When a `seed` line re-seeds mid-run (a recording keeps it).
    std::function<void(uint64_t)> onReseed;

    // The point of a pointer command (press, move, release, tap) on the screen now, in pixels from
    // the top left; false with `err` when it has none.
    bool ResolvePoint(const Command& c, Vec2& out, std::string& err);

private:
    // An event match with its values worked out for this run of the line.
    struct Match {
        std::string kind;
        std::vector<std::pair<std::string, Json>> fields;
    };

    int Fail(const Command& c, const std::string& got);
    int Error(const Command& c, const std::string& msg);
    // The run ends early when the game quits (0) or a termination signal came (128 + its number).
    int Stopped(const Command* next);
    void Frame();
    // Up front: constant frame counts that exceed a day of game time at this run's rate.
    int CheckBounds();
    bool Eval(const Expr& e, Value& out, std::string& err);
    bool TextOf(const Expr& e, std::string& out, std::string& err);
    bool Seconds(const Expr& e, double& out, std::string& err);
    bool FrameCount(const Expr& e, int64_t lo, int64_t& out, std::string& err);
    bool Resolve(const EventMatch& m, Match& out, std::string& err);
    bool Holds(const Condition& cond, bool& holds, std::string& got, std::string& err);
    int Pointer(const Command& c);
    // Checks, then runs frames until `check` says done, within the line's time-out and frame bound.
    // `check` returns false with err for a command that cannot be carried out.
    int WaitFor(const Command& c, const std::function<bool(bool& done, std::string& got, std::string& err)>& check);
    int ExpectEvent(const Command& c);
    int ExpectEvents(const Command& c);
    int ExpectOrder(const Command& c);
    int ExpectAbsent(const Command& c);

    const Script& script_;
    double frameSeconds_;
    std::ostream& err_;
    size_t preambleEnd_ = 0;  // commands before this index that were seed/setting are already applied
    std::map<std::string, Value> vars_;  // `let`; objects kept as their path, so nothing dangles
    MarkClock mark_;
};

}  // namespace orb::script
