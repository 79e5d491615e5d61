#pragma once
// A clean engine for each test: empty world, time at zero, no sequences or tweens left over.
#include <gtest/gtest.h>

#include "platform/Boot.h"
#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "platform/Sequence.h"
#include "platform/Tween.h"
#include "platform/World.h"

namespace orb::test {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override { ResetEngine(); }
    static void ResetEngine() {
        ResetRuntime();
        InstallEngineSystems();
        Random::Seed(1);
    }
    static void Frames(int n, double fps = 60) {
        for (int k = 0; k < n; ++k) Engine::Get().Frame(1.0 / fps);
    }
};

}  // namespace orb::test
