#pragma once
// The screen the game draws on: the window's drawable size, or the headless virtual screen.
namespace orb {
struct Screen {
    static inline int width = 1080;
    static inline int height = 2340;
};
}  // namespace orb
