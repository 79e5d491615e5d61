#pragma once
// Every outside effect the game causes (sound, haptics, adverts, leaderboard, reloads, web, share,
// screenshots, particles, animator triggers, log lines) is recorded here in order, so scripts and tests
// can check it. Each event is a flat JSON object with frame, time, kind and its own fields.
#include <string>
#include <vector>

#include "platform/Reflect.h"

namespace orb {

class EventLog {
public:
    static void Record(const std::string& kind, Json fields = Json::object());
    static const std::vector<Json>& All();
    static size_t Mark();          // index after the last event; `mark` in scripts
    static size_t MarkIndex();
    static void SetMark();
    static void Clear();
    // A log line the game prints (kept to the rare ones the game owns); also goes to stdout.
    static void Log(const std::string& text);
};

}  // namespace orb
