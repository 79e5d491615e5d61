#pragma once
// Tells the player, on screen, when their progress is not being kept as they expect: the data folder
// cannot be written (read-only, full disk), another copy of the game holds it, or the saved store was
// damaged and replaced at the start. Each of these is said once a run, as a short line at the bottom
// of the screen that goes by itself, and recorded as a `save-notice` event {text}; the stderr lines
// the stores print stay as they are.
#include <string>

namespace orb::SaveNotice {

// What the player is told in each case.
inline constexpr const char* kInUseElsewhere = "The game is open twice: progress made here will not be saved";
inline constexpr const char* kUnsaved = "Progress cannot be saved; it is kept only until the game closes";
inline constexpr const char* kRestored = "Saved progress was damaged; the last good copy was restored";
inline constexpr const char* kStartedAfresh = "Saved progress was damaged and could not be restored";

// Adds the check to the frame (Phase::Late, after the stores' writes); once per boot.
void Install();
// A new run: each case may be said again.
void Reset();
// What would be said now that has not been said this run, or "" (the check the frame runs).
std::string Pending();

}  // namespace orb::SaveNotice
