// A data folder named through `..`, and links planted in it that point out of it: the store and the
// game's screenshots stay inside the folder the path names, and nothing outside it is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Screen.h"
#include "platform/Settings.h"
#include "platform/services/Ads.h"
#include "platform/services/ScreenCapture.h"
#include "platform/services/ShareSheet.h"
#include "support/EngineFixture.h"
#include "support/Files.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

// Every regular file and link under `root`, relative to it.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() || e.is_symlink()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

class HostilePathsTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        root_ = fs::temp_directory_path() / ("orb_paths_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "outside");
        Screen::width = 4;
        Screen::height = 8;
    }
    void TearDown() override {
        Settings::Close();
        EngineFixture::TearDown();
        Screen::width = 1080;
        Screen::height = 2340;
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(HostilePathsTest, DataFolderThroughDotDotKeepsEverythingInTheFolderItNames) {
    fs::create_directories(root_ / "a");
    const std::string given = (root_ / "a" / ".." / "data").string();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Settings::Open(given));
    Settings::SetInt("LevelCounter", 4);
    EXPECT_TRUE(ScreenCapture::CaptureScreenshot("shot.png"));
    EXPECT_TRUE(ScreenCapture::CaptureScreenshot("../../outside/up.png"));  // saved by its base name
    Settings::Close();
    ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(fs::is_regular_file(root_ / "data" / "settings.db"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "data" / "shot.png"));
    for (const std::string& f : Tree(root_)) EXPECT_EQ(f.rfind("data/", 0), 0u) << f << " lies outside the data folder";
    EXPECT_TRUE(Settings::Open((root_ / "data").string()));
    EXPECT_EQ(Settings::GetInt("LevelCounter"), 4);
}

// A link under the screenshot's name, or under the name it is written aside as, pointing at a file
// outside: the capture replaces the link with a file of its own and leaves the target as it was.
TEST_F(HostilePathsTest, ScreenshotNeverWritesThroughALinkOutOfTheDataFolder) {
    const fs::path data = root_ / "data";
    fs::create_directories(data);
    ASSERT_TRUE(Settings::Open(data.string()));
    for (const char* planted : {"shot.png", "shot.png.part"}) {
        SCOPED_TRACE(planted);
        const fs::path target = root_ / "outside" / "victim";
        std::ofstream(target, std::ios::binary | std::ios::trunc) << "keep";
        fs::remove(data / planted);
        fs::create_symlink(target, data / planted);

        ::testing::internal::CaptureStderr();
        ScreenCapture::CaptureScreenshot("shot.png");
        ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(ReadBytes(target), "keep");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "shot.png"))) << "the capture is a file of the data folder";
        EXPECT_EQ(ReadBytes(data / "shot.png").substr(1, 3), "PNG");
        fs::remove(data / "shot.png");
        fs::remove(data / "shot.png.part");
    }
}

// What a hostile or broken folder may hold under the consent file's name. The decision is asked
// again (nothing readable is ours) and the answer lands in a file of the data folder, with nothing
// outside written and nothing opened that could block.
TEST_F(HostilePathsTest, ConsentIsStoredInAFileOfItsOwnWhateverStoodUnderItsName) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& at, const fs::path& victim);
    };
    const Case cases[] = {
        {"LinkToAFileOutside", [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
        {"Fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"Folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "x"); }},
        {"EmptyFile", [](const fs::path& at, const fs::path&) { WriteBytes(at, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = root_ / c.name, victim = root_ / "outside" / "victim";
        WriteBytes(victim, "1\n");  // reads as a decision if the link were followed
        fs::create_directories(data);
        c.plant(data / "ads_consent", victim);
        ResetRuntime();
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(Settings::Open(data.string()));
        EXPECT_FALSE(Ads::ConsentRecorded());
        Ads::RecordConsent(false);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");

        EXPECT_EQ(ReadBytes(victim), "1\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "ads_consent")));
        EXPECT_EQ(ReadBytes(data / "ads_consent"), "0\n");
        Settings::Close();
        ResetRuntime();
        ASSERT_TRUE(Settings::Open(data.string()));
        EXPECT_TRUE(Ads::ConsentRecorded());
        EXPECT_FALSE(Ads::consentGranted());
        Settings::Close();
    }
}

// The share copy goes to the data folder's shares folder and nowhere else: not through a link under
// the copy's name, not into a folder the shares name links to.
TEST_F(HostilePathsTest, ShareCopiesNeverWriteThroughALink) {
    const fs::path data = root_ / "data", system = root_ / "outside" / "system";
    fs::create_directories(system);
    for (const char* planted : {"shares", "shares/shot.png"}) {
        SCOPED_TRACE(planted);
        fs::remove_all(data);
        fs::create_directories(data / "shares");
        WriteBytes(root_ / "outside" / "victim", "keep");
        if (std::string(planted) == "shares") {
            fs::remove(data / "shares");
            fs::create_symlink(system, data / "shares");
        } else {
            fs::create_symlink(root_ / "outside" / "victim", data / planted);
        }
        ASSERT_TRUE(Settings::Open(data.string()));
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(ScreenCapture::CaptureScreenshot("shot.png"));
        const bool shared = ShareSheet().AddFile((data / "shot.png").string(), "image/png").Share();
        ::testing::internal::GetCapturedStderr();
        Settings::Close();

        EXPECT_TRUE(shared);
        EXPECT_EQ(ReadBytes(root_ / "outside" / "victim"), "keep");
        EXPECT_TRUE(fs::is_empty(system));
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(data / "shares")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "shares" / "shot.png")));
        EXPECT_EQ(ReadBytes(data / "shares" / "shot.png"), ReadBytes(data / "shot.png"));
    }
}

// A scene naming its screenshot after one of the game's own files would replace the player's
// progress with a picture.
TEST_F(HostilePathsTest, ScreenshotsMayNotTakeTheNameOfTheGamesOwnFiles) {
    const fs::path data = root_ / "data";
    ASSERT_TRUE(Settings::Open(data.string()));
    Settings::SetInt("Money", 500);
    for (const char* name : {"settings.db", "settings.db-wal", "settings.db-shm", "leaderboard.db", "leaderboard.db-wal",
                             "ads_consent", "shares", "settings.db.corrupt-1", "../data/settings.db"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ScreenCapture::SafeFileName(name), "");
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ScreenCapture::CaptureScreenshot(name));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    }
    for (const char* name : {"orbello_level.png", "settings.png", "my_settings.db"}) EXPECT_EQ(ScreenCapture::SafeFileName(name), name);
    Settings::Close();
    ASSERT_TRUE(Settings::Open(data.string()));
    EXPECT_EQ(Settings::GetInt("Money"), 500);
    EXPECT_FALSE(fs::exists(data / "shares"));
}

}  // namespace
}  // namespace orb::test
