#pragma once

namespace orb {

// Returns every engine-wide state to where a process starts: adverts (closing any on screen), the
// world, input, UI, sequences, tweens, the event log, the clock and the leaderboard (whose pending
// scores are written first). The settings store stays as it is; its owner opens and closes it.
// Every way of running the game (window, headless, self-play, benchmarks, tests) resets through
// here, so none of them starts with another's leftovers.
void ResetRuntime();

}  // namespace orb
