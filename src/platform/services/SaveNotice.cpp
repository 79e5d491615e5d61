#include "platform/services/SaveNotice.h"

#include <set>

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/Settings.h"
#include "platform/services/GameServices.h"
#include "platform/services/ServiceOverlay.h"

namespace orb::SaveNotice {
namespace {

// Long enough to read a dozen words; the share's notice is shorter.
constexpr float kSeconds = 5;
// Amber, not the share's quiet navy: this one is a warning.
constexpr Color kBack{0.98f, 0.73f, 0.22f, 1};
constexpr Color kInk{0.12f, 0.08f, 0.02f, 1};

std::set<std::string>& Said() {
    static std::set<std::string> said;
    return said;
}

// The first case that holds, in the order a player needs them.
std::string Current() {
    if (Settings::FolderInUseElsewhere()) return kInUseElsewhere;
    // Scores kept in memory on purpose (no data folder: tests, replays, the demo) are no loss.
    if (Settings::Unsaved() || (!Settings::DataDir().empty() && GameServices::Unsaved())) return kUnsaved;
    // Either store: the worse of the two is said.
    const Settings::Recovery settings = Settings::Recovered(), scores = GameServices::Recovered();
    if (settings == Settings::Recovery::Fresh || scores == Settings::Recovery::Fresh) return kStartedAfresh;
    if (settings == Settings::Recovery::FromBackup || scores == Settings::Recovery::FromBackup) return kRestored;
    return "";
}

// After the leaderboard's writes (EndFrame, same phase, added later), so a failed one is seen the
// frame it fails.
class Check : public EngineSystem {
public:
    void EndFrame() override {
        const std::string text = Pending();
        if (text.empty()) return;
        Said().insert(text);
        EventLog::Record("save-notice", {{"text", text}});
        ServiceOverlay::Notice(text, kSeconds, kBack, kInk);
    }
};

}  // namespace

std::string Pending() {
    std::string text = Current();
    return Said().count(text) ? "" : text;
}

void Install() {
    static Check check;
    Engine::Get().AddSystem(&check, Phase::Late);
}

void Reset() { Said().clear(); }

}  // namespace orb::SaveNotice
