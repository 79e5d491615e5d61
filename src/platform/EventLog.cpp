#include "platform/EventLog.h"

#include "platform/Engine.h"
#include "platform/Log.h"

namespace orb {
namespace {
std::vector<Json>& Events() {
    static std::vector<Json> e;
    return e;
}
size_t g_mark = 0;
}  // namespace

void EventLog::Record(const std::string& kind, Json fields) {
    Json e = Json::object();
    e["frame"] = Time::frameCount;
    e["time"] = Time::time;
    e["kind"] = kind;
    for (auto it = fields.begin(); it != fields.end(); ++it) e[it.key()] = it.value();
    Events().push_back(std::move(e));
}

const std::vector<Json>& EventLog::All() { return Events(); }
size_t EventLog::Mark() { return Events().size(); }
size_t EventLog::MarkIndex() { return g_mark; }
void EventLog::SetMark() { g_mark = Events().size(); }
void EventLog::Clear() {
    Events().clear();
    g_mark = 0;
}

void EventLog::Log(const std::string& text) {
    Record("log", {{"text", text}});
    orb::Log::Info(text);
}

}  // namespace orb
