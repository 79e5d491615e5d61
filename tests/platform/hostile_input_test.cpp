// Files named on the command line that are no files to read: a FIFO (which blocks a plain open), a
// device that never ends, a folder, a file past the size cap. Each is refused with exit 2 and a line
// naming it, at once; none hangs or exhausts memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/SafeFile.h"
#include "platform/Settings.h"
#include "support/Files.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string err;
};

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(ORB_BINARY)) << "orbello was not built: " << ORB_BINARY;
        dir_ = fs::temp_directory_path() / ("orb_input_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string Quote(const std::string& s) { return "'" + s + "'"; }
    // `timeout` turns a hang into a failure (exit 124) instead of a stuck test run.
    Outcome Orbello(const std::string& args) {
        const std::string cmd = "cd " + Quote(dir_.string()) + " && timeout 20 " + Quote(ORB_BINARY) + " " + args +
                                " --data-dir data >/dev/null 2>stderr";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(dir_ / "stderr")};
    }
    fs::path dir_;
};

TEST_F(HostileInputTest, SpecialFilesAndOversizedFilesAsScriptOrSceneAreRefused) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    fs::create_directories(dir_ / "folder");
    WriteBytes(dir_ / "ok.orb", "frames 1\n");
    {
        // Sparse: the size is what the cap looks at, and nothing need be read to refuse it.
        const int fd = ::creat((dir_ / "huge").c_str(), 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(SafeFile::kInputCap) + 1), 0);
        ::close(fd);
    }
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--script fifo", "fifo: cannot read script (is not a regular file)"},
        {"--script /dev/zero", "/dev/zero: cannot read script (is not a regular file)"},
        {"--script folder", "folder: cannot read script (is a folder, not a file)"},
        {"--script huge", "huge: cannot read script (larger than 16 MB)"},
        {"--script ok.orb --scene fifo", "fifo: cannot read file (is not a regular file)"},
        {"--script ok.orb --scene /dev/urandom", "/dev/urandom: cannot read file (is not a regular file)"},
        {"--script ok.orb --scene folder", "folder: cannot read file (is a folder, not a file)"},
        {"--script ok.orb --scene huge", "huge: cannot read file (larger than 16 MB)"},
        {"--replay fifo --headless", "fifo: cannot read script (is not a regular file)"},
    };
    for (const Case& c : cases) {
        Outcome r = Orbello(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n  got: " << r.err;
    }
    // --validate reports every file it cannot check and exits 1, as for any scene with errors.
    Outcome r = Orbello("--validate fifo /dev/zero folder huge");
    EXPECT_EQ(r.code, 1) << r.err;
    for (const char* says : {"fifo: cannot read file (is not a regular file)", "/dev/zero: cannot read file (is not a regular file)",
                             "folder: cannot read file (is a folder", "huge: cannot read file (larger than 16 MB)"})
        EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n  got: " << r.err;
}

TEST_F(HostileInputTest, ValidateRefusesAScreenshotNamedAfterTheGamesOwnFiles) {
    for (const char* type : {"LevelCompleteScript", "LevelCompleteForTwoPlayer"}) {
        SCOPED_TRACE(type);
        for (const char* name : {"settings.db", "leaderboard.db-wal", "ads_consent", ".."}) {
            WriteBytes(dir_ / "scene.json", std::string(R"({"objects":[{"name":"Results","components":{")") + type +
                                                R"(":{"screenshotFileName":")" + name + R"("}}}]})");
            Outcome r = Orbello("--validate scene.json");
            EXPECT_EQ(r.code, 1) << name;
            EXPECT_NE(r.err.find(std::string("/components/") + type + "/screenshotFileName: \"" + name + "\" is refused"),
                      std::string::npos)
                << r.err;
        }
        WriteBytes(dir_ / "scene.json", std::string(R"({"objects":[{"name":"Results","components":{")") + type +
                                            R"(":{"screenshotFileName":"orbello_level.png"}}}]})");
        Outcome r = Orbello("--validate scene.json");
        EXPECT_EQ(r.code, 0) << r.err;
    }
}

// The game itself as the second copy on a folder this process holds open: it says so, reads what was
// saved, and its writes never reach the disk.
TEST_F(HostileInputTest, SecondCopyOfTheGameOnOneFolderPlaysReadOnly) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(Settings::Open((dir_ / "data").string()));
    Settings::SetInt("Money", 500);
    WriteBytes(dir_ / "spend.orb", "setting Money int 9000\nframes 1\nexpect setting:Money == 9000\n");
    WriteBytes(dir_ / "look.orb", "frames 1\nexpect setting:Money == 500\n");
    for (const char* script : {"spend.orb", "look.orb"}) {
        Outcome r = Orbello(std::string("--script ") + script);
        EXPECT_EQ(r.code, 0) << script << "\n" << r.err;
        EXPECT_NE(r.err.find("another copy of the game is using"), std::string::npos) << r.err;
    }
    Settings::Close();
    ASSERT_TRUE(Settings::Open((dir_ / "data").string()));
    EXPECT_EQ(Settings::GetInt("Money"), 500);
    Settings::Close();
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace orb::test
