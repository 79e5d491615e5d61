#pragma once
// The desktop frame loop on a clock of the test's own: sleeping moves the clock on, and so does each
// wait for an event, so a long spell away takes no real time. Draws and waits are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "platform/LiveLoop.h"

namespace orb::test {

struct LoopHarness {
    // `pump` stands for the window's events: false once it is closed.
    explicit LoopHarness(std::function<bool()> pump, int fixedFps = 0)
        : loop({std::move(pump), [this] { ++presents; },
                [this](int ms) {
                    ++waits;
                    clock += std::chrono::milliseconds(ms);
                },
                [this](LiveLoop::Clock::time_point t) { clock = std::max(clock, t); }, [this] { return clock; }, false},
               fixedFps) {}
    void Steps(int n) {
        for (int k = 0; k < n; ++k) ASSERT_TRUE(loop.Step()) << "the loop ended at wake-up " << k;
    }

    LiveLoop::Clock::time_point clock{};
    int presents = 0, waits = 0;
    LiveLoop loop;
};

}  // namespace orb::test
