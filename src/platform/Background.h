#pragma once
// The app out of the player's sight or attention: a minimised, hidden or unfocused window, as a
// phone's app in the background. The platform's loops run no frames meanwhile, so game time, waits,
// tweens, physics and an advert's clock all stand still, and the audio is held (Audio::Hold). Coming
// back changes nothing else: a pause the game, a dialog or an advert holds stays as it was.
//
// Each change is recorded as an `app` event {action: "background" | "foreground"}; a recorder writes
// each spell as a `background` line so a replay records the same.
#include <cstdint>

namespace orb::Background {

// Both idempotent.
void Enter();
void Leave();
bool active();
// Spells ended since the run began (Leave after Enter).
int64_t spells();
// Back in the foreground with no event (a new run, tests).
void Reset();

}  // namespace orb::Background
