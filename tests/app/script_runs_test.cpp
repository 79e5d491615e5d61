// The core timelines scripted through the shipped binary on the shipped scene: each script under
// tests/core/scripts runs headless in a fresh data folder and must meet every expectation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/RunBinary.h"

namespace {

namespace fs = std::filesystem;

TEST(CoreScripts, RunToTheEnd) {
    const fs::path dir = fs::path(ORB_TEST_DATA) / ".." / "core" / "scripts";
    int ran = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".orb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const fs::path data = fs::temp_directory_path() / ("orb_core_script_" + std::to_string(::getpid()));
        fs::remove_all(data);
        fs::create_directories(data);
        const orb::test::RunResult r = orb::test::RunOrbello("--headless --script " + orb::test::Quote(entry.path().string()) +
                                                             " --data-dir " + orb::test::Quote(data.string()));
        fs::remove_all(data);
        EXPECT_EQ(r.code, 0) << r.output();
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

}  // namespace
