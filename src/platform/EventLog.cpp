/*
 * Keeps events in a deque under running numbers, so the mark stays right while old events drop off
 * the front: its index is mark minus first. Recording, marking and setting the limit each end in
 * Trim.
 */
#include "platform/EventLog.h"

#include "platform/Engine.h"
#include "platform/Log.h"

namespace orb {
namespace {
struct State {
    std::deque<Json> kept;
    uint64_t first = 0;  // the number of kept.front() in the run: the events dropped before it
    uint64_t mark = 0;   // the number of the first event since the mark
    size_t cap = EventLog::kDefaultCap;
    bool read = true;
};
State& S() {
    static State s;
    return s;
}

void Trim() {
    State& s = S();
    if (s.cap == 0) return;
    // With cap 4, six events kept, first 0 and mark 1, a read log drops one event and stops at
    // five.
    while (s.kept.size() > s.cap && !(s.read && s.first >= s.mark)) {
        s.kept.pop_front();
        ++s.first;
    }
}
}  // namespace

void EventLog::Record(const std::string& kind, Json fields) {
    Json e = Json::object();
    e["frame"] = Time::frameCount;
    e["time"] = Time::time;
    e["kind"] = kind;
    // Copied last, so a field named frame, time or kind replaces the stamp above.
    for (auto it = fields.begin(); it != fields.end(); ++it) e[it.key()] = it.value();
    S().kept.push_back(std::move(e));
    Trim();
}

const std::deque<Json>& EventLog::All() { return S().kept; }
size_t EventLog::MarkIndex() {
    const State& s = S();
    return s.mark > s.first ? static_cast<size_t>(s.mark - s.first) : 0;
}
void EventLog::SetMark() {
    State& s = S();
    // One past the newest event, so MarkIndex equals the number kept until another is recorded.
    s.mark = s.first + s.kept.size();
    Trim();
}
uint64_t EventLog::Dropped() { return S().first; }
void EventLog::Limit(size_t cap, bool read) {
    S().cap = cap;
    S().read = read;
    Trim();
}
void EventLog::Clear() {
    State& s = S();
    s.kept.clear();
    s.first = s.mark = 0;
}
void EventLog::Reset() {
    Clear();
    Limit(kDefaultCap, true);
}

void EventLog::Log(const std::string& text) {
    Record("log", {{"text", text}});
    orb::Log::Info(text);
}

}  // namespace orb
