// How the shipped binary ends: every way out closes the audio device (a capture file is complete, and
// OpenAL has nothing to complain of at exit), and a run that went well says nothing on stderr.
// The audio device is OpenAL's wave writer, so the test needs no sound card.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/Bytes.h"
#include "support/RunBinary.h"
#include "support/WaveDevice.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

class ExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("orb_exit_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        WriteWaveDeviceConf(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    // A run with the wave writer as the audio device, in the test folder.
    RunResult Run(const std::string& args) const {
        return RunOrbello(args + " --data-dir " + Quote((dir / "data").string()), dir, "ALSOFT_CONF=" + Quote((dir / "alsoft.conf").string()));
    }

    // A wave file's RIFF header gets its sizes when the device closes; until then they are placeholders.
    void ExpectCompleteCapture() const {
        const std::string wav = ReadBytes(dir / "out.wav");
        ASSERT_GE(wav.size(), 44u) << "no capture: the run never opened the audio device";
        ASSERT_EQ(wav.substr(0, 4), "RIFF");
        uint32_t riff = 0;
        for (int k = 3; k >= 0; --k) riff = riff << 8 | uint8_t(wav[4 + k]);
        EXPECT_EQ(riff, wav.size() - 8) << "the audio device was left open";
    }

    fs::path dir;
};

// Passing scripts that end at different points of the game, each its own way out of the world.
TEST_F(ExitTest, APassingScriptClosesTheDeviceAndSaysNothing) {
    const char* start = "seed 1\nframes 2\ntap #AdsHandler.OnConsentAnswered\ntap #MagnetGameController.OnSoloClickedClicked\n";
    const struct {
        const char* name;
        const char* rest;
    } cases[] = {
        {"in a solo level", "wait-until MagnetGameController.canPlay == true timeout 20\nwait 0.5\n"},
        // The loading screen gives the banner back as it goes; the advert service must still be there.
        {"while the loading screen is up", "frames 3\nexpect LoadingHandler != null\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "out.wav");
        fs::remove_all(dir / "data");  // a first start each time: the consent question is asked
        fs::create_directories(dir / "data");
        std::ofstream(dir / "pass.orb", std::ios::trunc) << start << c.rest;
        const RunResult r = Run("--headless --script pass.orb");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        ExpectCompleteCapture();
    }
}

TEST_F(ExitTest, ASelfPlayRunSaysNothingOnStderr) {
    const RunResult r = Run("selfplay --matches 2 --seed 1");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A service stop or Ctrl+C mid-run ends it as the game's own end does, with the signal's exit status.
TEST_F(ExitTest, ATerminationSignalEndsTheRunCleanly) {
    // Long enough in game time that only the signal ends it; the last line would fail if it ran.
    std::ofstream(dir / "long.orb") << "seed 1\nframes 2\ntap #AdsHandler.OnConsentAnswered\n"
                                       "tap #MagnetGameController.OnSoloClickedClicked\nwait 80000\nexpect frame == -1\n";
    // Started by hand, to have its process to signal.
    const std::string command = "cd " + Quote(dir.string()) + " && exec env ALSOFT_CONF=" + Quote((dir / "alsoft.conf").string()) + " " +
                                Quote(ORB_BINARY) + " --headless --script long.orb --data-dir " + Quote((dir / "data").string()) +
                                " >out.txt 2>err.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Signal once the device is open (the capture file exists: the music opens it as the scene is
    // built), so the close is what is tested.
    for (int k = 0; k < 600 && !fs::exists(dir / "out.wav"); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(dir / "out.wav"));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + SIGTERM);
    // One line, naming the line the run stopped before (when the signal came depends on the machine).
    const std::string err = ReadBytes(dir / "err.txt");
    EXPECT_EQ(err.rfind("stopped by signal 15 before line ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ExpectCompleteCapture();
}

}  // namespace
}  // namespace orb::test
