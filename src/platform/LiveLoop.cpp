/*
 * Runs one wake-up of the game loop: pump events, work out the time step, run and present a frame,
 * then sleep if pacing is needed. In the background it only waits, and the flag it leaves behind
 * makes the next active Step restart its timing.
 */
#include "platform/LiveLoop.h"

#include <algorithm>

#include "platform/Background.h"
#include "platform/Engine.h"

namespace orb {

namespace {

LiveLoop::Clock::duration Seconds(double s) { return std::chrono::duration_cast<LiveLoop::Clock::duration>(std::chrono::duration<double>(s)); }

}  // namespace

LiveLoop::LiveLoop(Port port, int fixedFps) : port_(std::move(port)), fixedFps_(fixedFps) {
    last_ = nextFrame_ = port_.now();
}

double LiveLoop::NominalFrame() const {
    if (fixedFps_ > 0) return 1.0 / fixedFps_;
    return 1.0 / (Application::targetFrameRate > 0 ? Application::targetFrameRate : 60);
}

bool LiveLoop::Step() {
    const Clock::time_point frameStart = port_.now();
    if (!port_.pump() || Application::quitRequested()) return false;
    if (Background::active()) {
        port_.wait(kBackgroundWaitMs);
        away_ = true;
        return true;
    }
    const Clock::time_point now = port_.now();
    if (away_) {
        // The time away is no game time: the first frame back is one ordinary frame long.
        away_ = false;
        // Backdating by one nominal frame makes the dt below come out ordinary, 1/60 s at a rate
        // of 60.
        last_ = now - Seconds(NominalFrame());
        nextFrame_ = now;
    }
    double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    // A half-second stall advances the game by only 1/15 s.
    dt = fixedFps_ > 0 ? NominalFrame() : std::clamp(dt, 1.0 / 240, 1.0 / 15);
    Engine::Get().Frame(dt);
    port_.present();

    if (fixedFps_ > 0) {
        nextFrame_ += Seconds(NominalFrame());
        const Clock::time_point after = port_.now();
        if (nextFrame_ > after) port_.sleepUntil(nextFrame_);
        else nextFrame_ = after;  // behind: carry on rather than rush to catch up
    } else if (!port_.vsync) {
        // Counted from before the pump, so time spent on events is part of the frame's budget.
        const Clock::time_point due = frameStart + Seconds(NominalFrame());
        if (port_.now() < due) port_.sleepUntil(due);
    }
    return true;
}

}  // namespace orb
