#pragma once
// The player's frame loop in the desktop window, one wake-up at a time. Frames follow the wall clock
// (paced by vsync, else by the game's frame rate), or take a fixed 1/fps step paced to real time when
// a session is recorded. While the app is in the background (Background::active(), which the
// window's events set) it runs no frame, draws nothing and sleeps on the window's events; back, the
// first frame is an ordinary one, not the length of the time away.
#include <chrono>
#include <functional>

namespace orb {

class LiveLoop {
public:
    using Clock = std::chrono::steady_clock;
    // The window and the clock as the loop uses them; tests give their own.
    struct Port {
        std::function<bool()> pump;                         // the window's events; false once it is closed
        std::function<void()> present;                      // shows the frame just run
        std::function<void(int ms)> wait;                   // until an event comes or `ms` pass
        std::function<void(Clock::time_point)> sleepUntil;
        std::function<Clock::time_point()> now;
        bool vsync = false;
    };
    // Longest sleep between looks while in the background: a quit from a signal is seen within it.
    static constexpr int kBackgroundWaitMs = 250;

    // `fixedFps` > 0: every frame is 1/fixedFps s (recording); 0: frames follow the clock.
    LiveLoop(Port port, int fixedFps);
    // False when the run is over: the window closed, or the game or a signal asked to quit.
    bool Step();

private:
    double NominalFrame() const;

    Port port_;
    int fixedFps_;
    Clock::time_point last_, nextFrame_;  // the last frame's start; when the next fixed step is due
    bool away_ = false;                   // the last wake-up was in the background
};

}  // namespace orb
