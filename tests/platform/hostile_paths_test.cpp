// A data folder named through `..`, and links planted in it that point out of it: the store and the
// game's screenshots stay inside the folder the path names, and nothing outside it is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Screen.h"
#include "platform/Settings.h"
#include "platform/services/ScreenCapture.h"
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

}  // namespace
}  // namespace orb::test
