/*
 * Keeps one flag for the app being in the background; repeated Enter or Leave calls change
 * nothing, so audio holds and logged events stay paired.
 */
#include "platform/Background.h"

#include "platform/EventLog.h"
#include "platform/audio/Audio.h"

namespace orb::Background {

namespace {
bool g_active = false;
int64_t g_spells = 0;
}  // namespace

void Enter() {
    if (g_active) return;
    g_active = true;
    Audio::Hold(true);
    EventLog::Record("app", {{"action", "background"}});
}

void Leave() {
    if (!g_active) return;
    g_active = false;
    // Counted on return, so a spell still running is not included.
    ++g_spells;
    Audio::Hold(false);
    EventLog::Record("app", {{"action", "foreground"}});
}

bool active() { return g_active; }
int64_t spells() { return g_spells; }

void Reset() {
    g_active = false;
    g_spells = 0;
    Audio::Hold(false);
}

}  // namespace orb::Background
