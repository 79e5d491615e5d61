// The whole game loop, scripted through the shipped binary on the shipped scene: each script under
// tests/menus/scripts runs headless in a fresh data folder and must pass every expectation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The code stays -1 when the program could not be started or did not exit normally, so neither
// case passes for a 0.
struct ScriptRun {
    int code = -1;
    std::string output;
};

ScriptRun RunScript(const std::string& script, const std::string& extra = "") {
    const fs::path data = fs::temp_directory_path() / ("orb_loop_" + std::to_string(::getpid()) + "_" + fs::path(script).stem().string());
    // Process id and script name keep parallel runs apart; the removal clears leftovers that an
    // earlier process with the same id may have left.
    fs::remove_all(data);
    fs::create_directories(data);
    const std::string cmd = std::string("'") + ORB_BINARY + "' --headless --script '" + script + "' --data-dir '" + data.string() +
                            "' " + extra + " 2>&1";
    ScriptRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    // The output has been read to its end before this wait; a child blocked on a full pipe would
    // otherwise never finish.
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fs::remove_all(data);
    return r;
}

std::string Script(const char* name) { return std::string(ORB_TEST_DATA) + "/../menus/scripts/" + name; }

class GameLoop : public ::testing::TestWithParam<const char*> {};

TEST_P(GameLoop, RunsToTheEnd) {
    for (const char* fps : {"30", "60", "144"}) {
        SCOPED_TRACE(fps);
        const ScriptRun r = RunScript(Script(GetParam()), std::string("--fps ") + fps);
        EXPECT_EQ(r.code, 0) << r.output;
    }
}

// Test names may hold only letters, digits and underscores, so the extension is cut:
// "solo_loop.orb" becomes "solo_loop".
INSTANTIATE_TEST_SUITE_P(Scripts, GameLoop,
                         ::testing::Values("solo_loop.orb", "two_player_loop.orb", "ai_loop.orb", "rapid_taps.orb", "forms.orb"),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

}  // namespace
