// The core timelines scripted through the shipped binary on the shipped scene: each script under
// tests/core/scripts runs headless in a fresh data folder and must meet every expectation.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CoreScripts, RunToTheEnd) {
    const fs::path dir = fs::path(ORB_TEST_DATA) / ".." / "core" / "scripts";
    ASSERT_TRUE(fs::exists(ORB_BINARY)) << "build orbello first: " << ORB_BINARY;
    int ran = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".orb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const fs::path data = fs::temp_directory_path() / ("orb_core_script_" + std::to_string(::getpid()));
        fs::remove_all(data);
        fs::create_directories(data);
        const std::string cmd = std::string("'") + ORB_BINARY + "' --headless --script '" + entry.path().string() +
                                "' --data-dir '" + data.string() + "' 2>&1";
        std::string output;
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
        const int status = ::pclose(p);
        fs::remove_all(data);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

}  // namespace
