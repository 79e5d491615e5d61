// A data folder named through `..`, and links planted in it that point out of it: the store and the
// game's screenshots stay inside the folder the path names, and nothing outside it is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLog.h"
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
        // The player's own pictures folder stays out of it: no user-dirs.dirs here, unless a test writes one.
        fs::create_directories(root_ / "config");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? std::optional<std::string>(config) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        Screen::width = 4;
        Screen::height = 8;
    }
    void TearDown() override {
        if (savedConfig_) ::setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        Settings::Close();
        EngineFixture::TearDown();
        Screen::width = 1080;
        Screen::height = 2340;
        fs::remove_all(root_);
    }
    fs::path root_;
    std::optional<std::string> savedConfig_;

    // The pictures a share left in a folder, by name.
    static std::vector<std::string> Pictures(const fs::path& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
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
        // The planted link keeps its name; the copy takes a new one beside it.
        const std::vector<std::string> names = Pictures(data / "shares");
        for (const std::string& n : names) {
            if (n == "shot.png") continue;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "shares" / n))) << n;
            EXPECT_EQ(ReadBytes(data / "shares" / n), ReadBytes(data / "shot.png"));
        }
        EXPECT_EQ(names.size(), std::string(planted) == "shares" ? 1u : 2u);
    }
}

// Each share is a new picture in the player's pictures folder, named by the date and time, never
// written over another; without a pictures folder they go to the data folder. The share event keeps
// its fields and the copy's path.
TEST_F(HostilePathsTest, ShareCopiesAreNewPicturesInThePicturesFolder) {
    const fs::path data = root_ / "data", pictures = root_ / "home" / "Pictures";
    const struct {
        const char* name;
        std::string userDirs;  // user-dirs.dirs, "" for none
        fs::path folder;
    } cases[] = {
        {"pictures folder set", "XDG_PICTURES_DIR=\"" + pictures.string() + "\"\n", pictures},
        {"none set", "", data / "shares"},
        {"a relative folder is not one", "XDG_PICTURES_DIR=\"Pictures\"\n", data / "shares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        fs::remove_all(root_ / "home");
        fs::remove(root_ / "config" / "user-dirs.dirs");
        if (!c.userDirs.empty()) WriteBytes(root_ / "config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\n" + c.userDirs);
        ASSERT_TRUE(Settings::Open(data.string()));
        ASSERT_TRUE(ScreenCapture::CaptureScreenshot("shot.png"));
        // Two in the same second: the second takes the next free name.
        const size_t mark = EventLog::All().size();
        for (int k = 0; k < 2; ++k) EXPECT_TRUE(ShareSheet().AddFile((data / "shot.png").string(), "image/png").SetText("t").Share());
        Settings::Close();

        const std::vector<std::string> names = Pictures(c.folder);
        ASSERT_EQ(names.size(), 2u);
        for (const std::string& n : names) {
            EXPECT_EQ(n.rfind("game-20", 0), 0u) << n;  // the product's command, then the date
            EXPECT_EQ(fs::path(n).extension(), ".png");
            EXPECT_EQ(ReadBytes(c.folder / n), ReadBytes(data / "shot.png"));
        }
        std::vector<std::string> copies;
        for (size_t k = mark; k < EventLog::All().size(); ++k) {
            const Json& e = EventLog::All()[k];
            if (e["kind"] != "share") continue;
            EXPECT_EQ(e["file"], (data / "shot.png").string());
            EXPECT_EQ(e["mime"], "image/png");
            EXPECT_EQ(e["text"], "t");
            EXPECT_EQ(e["ok"], true);
            copies.push_back(fs::path(e["copy"].get<std::string>()).filename().string());
        }
        std::sort(copies.begin(), copies.end());
        EXPECT_EQ(copies, names);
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
