// The whole game loop, scripted through the shipped binary on the shipped scene: each script under
// tests/menus/scripts runs headless in a fresh data folder and must pass every expectation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/RunBinary.h"

namespace {

namespace fs = std::filesystem;

orb::test::RunResult RunScript(const std::string& script, const std::string& extra) {
    using orb::test::Quote;
    const fs::path data = fs::temp_directory_path() / ("orb_loop_" + std::to_string(::getpid()) + "_" + fs::path(script).stem().string());
    fs::remove_all(data);
    fs::create_directories(data);
    orb::test::RunResult r = orb::test::RunOrbello("--headless --script " + Quote(script) + " --data-dir " + Quote(data.string()) + " " + extra);
    fs::remove_all(data);
    return r;
}

std::string Script(const char* name) { return std::string(ORB_TEST_DATA) + "/../menus/scripts/" + name; }

class GameLoop : public ::testing::TestWithParam<const char*> {};

TEST_P(GameLoop, RunsToTheEnd) {
    for (const char* fps : {"30", "60", "144"}) {
        SCOPED_TRACE(fps);
        const orb::test::RunResult r = RunScript(Script(GetParam()), std::string("--fps ") + fps);
        EXPECT_EQ(r.code, 0) << r.output();
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, GameLoop,
                         ::testing::Values("solo_loop.orb", "two_player_loop.orb", "ai_loop.orb", "rapid_taps.orb", "forms.orb", "back_key.orb",
                                           "time_up_hints.orb"),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

}  // namespace
