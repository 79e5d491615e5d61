#pragma once
// Runs a parsed script against the live engine, one fixed-length frame at a time.
#include <cstdint>
#include <functional>
#include <iosfwd>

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
    // failed expectation, 2 with "script line N: ..." when a command cannot be carried out.
    int Run();

    // After every frame the script runs (an on-screen replay shows it; the demo takes its pictures).
    std::function<void()> onFrame;
    // When a `seed` line re-seeds mid-run (a recording keeps it).
    std::function<void(uint64_t)> onReseed;

private:
    int Fail(const Command& c, const std::string& got);
    int Error(const Command& c, const std::string& msg);
    void Frame();
    bool ResolvePoint(const Command& c, Vec2& out, std::string& err);
    int Pointer(const Command& c);
    int WaitUntil(const Command& c);
    int ExpectEvent(const Command& c);

    const Script& script_;
    double frameSeconds_;
    std::ostream& err_;
    size_t preambleEnd_ = 0;  // commands before this index that were seed/setting are already applied
};

}  // namespace orb::script
