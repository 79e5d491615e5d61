#pragma once
// Every outside effect the game causes (sound, haptics, adverts, leaderboard, reloads, web, share,
// screenshots, particles, animator triggers, log lines) is recorded here in order, so scripts and tests
// can check it. Each event is a flat JSON object with frame, time, kind and its own fields.
//
// The log is bounded. Past `cap` events the oldest go, counted in Dropped(), with one exception:
// while the log is read (a script, a test), events since the mark are never dropped, since the
// event checks look at every one of them; only those before the mark go. A game nobody reads (the
// window, the unscripted demo) keeps the latest `cap`, so a long session does not grow without end
// (some 220 events a minute of play).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/Reflect.h"

namespace orb {

class EventLog {
public:
    // Some 18 minutes of play (bench/README.md, the soak, has what it holds in memory).
    static constexpr size_t kDefaultCap = 4096;

    static void Record(const std::string& kind, Json fields = Json::object());
    // The events kept, oldest first; All()[MarkIndex()] is the first one since the mark. References
    // stay valid while events are recorded, until the event itself is dropped.
    static const std::deque<Json>& All();
    static size_t MarkIndex();
    static void SetMark();
    // Events dropped since the last Clear (the oldest ones).
    static uint64_t Dropped();
    // `read`: events since the mark are kept whatever their number (scripts, tests); otherwise only
    // the latest `cap`. A cap of 0 keeps everything. Clear keeps the limit; Reset restores the
    // default (read, kDefaultCap).
    static void Limit(size_t cap, bool read);
    static void Clear();
    static void Reset();
    // A log line the game prints (kept to the rare ones the game owns); also on stdout with --verbose.
    static void Log(const std::string& text);
};

}  // namespace orb
