// The game installed as a packager installs it: `cmake --install` into a fresh prefix lays out the
// binary, its files, the desktop entry, the icons, the metainfo and the man page, each of which the
// desktop's own validators accept; and the installed binary plays a solo level with the checkout's
// assets out of its reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/mount.h>

#include "support/Bytes.h"
#include "support/PrivateMounts.h"
#include "support/RunBinary.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppId = "org.orbello.Orbello";

// A PNG's size from its IHDR chunk (big-endian width and height after the signature); 0 x 0 if not a PNG.
struct PngSize {
    uint32_t w = 0, h = 0;
};
PngSize SizeOfPng(const fs::path& p) {
    const std::string b = ReadBytes(p);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {};
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
               uint32_t(uint8_t(b[at + 3]));
    };
    return {be32(16), be32(20)};
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "orb_install_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        prefix_ = tmpl;
        const RunResult r = RunCommand(Quote(ORB_CMAKE) + " --install " + Quote(ORB_BUILD_DIR) + " --prefix " + Quote(prefix_.string()));
        ASSERT_EQ(r.code, 0) << r.output();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(prefix_, ec);
    }
    fs::path prefix_;
};

TEST_F(Installed, LaysOutEveryFileTheDesktopLooksFor) {
    for (const char* rel : {"bin/orbello", "share/orbello/scenes/game.json", "share/orbello/sprites/logo.png",
                            "share/orbello/sounds/click.wav", "share/orbello/demo/demo.orb", "share/man/man6/orbello.6"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix_ / rel)) << rel;
    }
    EXPECT_NE(fs::status(prefix_ / "bin/orbello").permissions() & fs::perms::owner_exec, fs::perms::none);

    // Each icon is a square PNG of the size its folder names.
    for (uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        const std::string n = std::to_string(size);
        const fs::path icon = prefix_ / "share/icons/hicolor" / (n + "x" + n) / "apps" / (std::string(kAppId) + ".png");
        const PngSize s = SizeOfPng(icon);
        EXPECT_EQ(s.w, size) << icon;
        EXPECT_EQ(s.h, size) << icon;
    }

    const fs::path desktop = prefix_ / "share/applications" / (std::string(kAppId) + ".desktop");
    const RunResult d = RunCommand("desktop-file-validate " + Quote(desktop.string()));
    EXPECT_EQ(d.code, 0) << d.output();
    EXPECT_EQ(d.output(), "") << "warnings count too";
    const std::string entry = ReadBytes(desktop);
    EXPECT_NE(entry.find("\nExec=orbello\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find(std::string("\nIcon=") + kAppId + "\n"), std::string::npos) << entry;

    const fs::path metainfo = prefix_ / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml");
    const RunResult m = RunCommand("appstreamcli validate --no-net " + Quote(metainfo.string()));
    EXPECT_EQ(m.code, 0) << m.output();
    EXPECT_NE(ReadBytes(metainfo).find(std::string("<release version=\"") + ORB_VERSION + "\""), std::string::npos);

    const std::string man = ReadBytes(prefix_ / "share/man/man6/orbello.6");
    EXPECT_NE(man.find(".TH ORBELLO \"6\""), std::string::npos) << man.substr(0, 400);
    EXPECT_NE(man.find("headless"), std::string::npos) << "the options, from --help";

    const RunResult v = RunCommand(Quote((prefix_ / "bin/orbello").string()) + " --version");
    EXPECT_EQ(v.code, 0) << v.output();
    EXPECT_EQ(v.out, std::string("orbello ") + ORB_VERSION + "\n");
}

// The checkout's assets are covered by an empty folder, so only the prefix's copy can serve: the
// build tree's binary then says it cannot find the game's files, and the installed one plays.
TEST_F(Installed, PlaysASoloLevelWithTheCheckoutsAssetsOutOfReach) {
    const std::string script = std::string(ORB_TEST_DATA) + "/../menus/scripts/solo_loop.orb";
    const fs::path data = prefix_ / "data";
    fs::create_directories(data);
    ASSERT_NO_FATAL_FAILURE(MountTmpfs(ORB_SOURCE_ASSETS, "64k"));
    // Later tests in this process see the checkout again.
    struct Uncover {
        ~Uncover() { ::umount2(ORB_SOURCE_ASSETS, MNT_DETACH); }
    } uncover;
    ASSERT_FALSE(fs::exists(fs::path(ORB_SOURCE_ASSETS) / "scenes/game.json"));
    ASSERT_FALSE(fs::exists(fs::path(ORB_BUILD_DIR) / "assets/scenes/game.json")) << "the build tree's link is covered too";

    const std::string args = " --headless --script " + Quote(script) + " --data-dir " + Quote(data.string());
    const RunResult built = RunOrbello(args, "/", "-u ORB_ASSETS");
    EXPECT_EQ(built.code, 2) << built.output();
    EXPECT_NE(built.err.find("cannot find the game's files"), std::string::npos) << built.err;

    const RunResult installed = RunCommand("cd / && env -u ORB_ASSETS " + Quote((prefix_ / "bin/orbello").string()) + args);
    EXPECT_EQ(installed.code, 0) << installed.output();
    EXPECT_EQ(installed.err, "") << "an installed game that plays says nothing on stderr";
}

}  // namespace
}  // namespace orb::test
