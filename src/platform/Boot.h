#pragma once
// The one way a run of the game starts, whatever runs it: the window, a headless script, self-play,
// a benchmark or a test fixture. In this order:
//   1. every engine-wide state back to a fresh process's (ResetRuntime)
//   2. the virtual screen's size
//   3. the engine's systems, each in its phase of the frame (InstallEngineSystems; the game adds its
//      own in step 6)
//   4. the settings store: opened in `dataDir`, or empty and in memory when that is ""
//   5. the random numbers seeded
//   6. the engine's component types, then the game's (`registerTypes`)
//   7. `beforeScene`, for what needs all of the above but must precede the scene (a script's stored
//      settings, a recorder, offscreen rendering)
//   8. the build's scenes set, and scene 0 built unless `loadScene` is off
// Shutdown ends it: the runtime reset again, the audio device closed and the store closed, so its
// last writes land.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orb {

struct BootOptions {
    uint64_t seed = 1;
    std::string dataDir;                // the store's folder; "" keeps it in memory (nothing read or kept)
    int screenW = 1080, screenH = 2340;  // canvas pixels
    std::vector<std::string> scenes;    // the build's scenes by index; 0 is built first
    bool loadScene = true;
    // Whether anything reads the event log (a script, a test): then events since the mark are kept;
    // a game nobody reads keeps only the latest (EventLog.h).
    bool eventsRead = true;
    std::function<void()> registerTypes;  // the game's component types, meshes and content checks
    std::function<bool()> beforeScene;    // false stops the boot (it reports its own error)
};

// Adds the engine's own systems to the frame, each in its phase, in the one order they run in:
// input, UI, physics, then audio, animators, particles, adverts and the leaderboard's writes.
// Idempotent; the boot calls it, as do RegisterPlatformTypes and the engine's test fixture.
void InstallEngineSystems();

// False when `beforeScene` refused or scene 0 could not be built; `errors` then says why (empty when
// `beforeScene` refused).
bool Boot(const BootOptions& o, std::vector<std::string>& errors);
void Shutdown();

}  // namespace orb
