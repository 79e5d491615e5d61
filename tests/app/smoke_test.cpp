// Smoke runs of the shipped binary in its window: under an X server of our own (Xvfb) and on SDL's
// offscreen driver, a script taps through the menu into the first solo level by the handlers the
// buttons are bound to and takes a picture. The picture must show the board, the trays and the
// background where the main camera projects them; the projection comes from the same script run in
// this process on the same scene, through the engine's own camera. With no display at all, the
// binary plays its demo headless instead.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "game/GameTypes.h"
#include "game/Product.h"
#include "platform/Assets.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Mesh.h"
#include "platform/PlatformTypes.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/Settings.h"
#include "platform/Transform.h"
#include "platform/World.h"
#include "platform/render/GpuResources.h"
#include "platform/script/Recorder.h"
#include "platform/script/ScriptRunner.h"
#include "support/RunBinary.h"
#include "support/Xvfb.h"

namespace fs = std::filesystem;

namespace orb::test {
namespace {

const std::string kScript = std::string(ORB_TEST_DATA) + "/../platform/scripts/smoke_solo.orb";
const std::string kSuppressions = std::string(ORB_TEST_DATA) + "/../lsan.supp";
// Whatever display the test itself runs under is hidden from the binary.
const std::string kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LSAN_OPTIONS=suppressions=" + Quote(kSuppressions) + " ";

struct Rgb {
    int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& o, Rgb c) { return o << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

// What each surface looks like under the key light, loosely: the board is a green felt, the trays
// brown wood, the background a dark blue.
bool BoardColoured(Rgb c) { return c.g > c.r + 25 && c.g > c.b + 5; }
bool TrayColoured(Rgb c) { return c.r > c.g + 15 && c.g > c.b; }
bool BackgroundColoured(Rgb c) { return c.b > c.r + 10 && c.b >= c.g && c.r + c.g + c.b < 240; }

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    Rgb At(Vec2 screen, int screenW, int screenH) const {
        int x = std::clamp(int(screen.x * float(w) / float(screenW)), 0, w - 1);
        int y = std::clamp(int(screen.y * float(h) / float(screenH)), 0, h - 1);
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Where the board, a tray and a point beside the board land on screen, from the smoke script run in
// this process (without its screenshot) on the shipped scene.
struct Projection {
    Vec2 board, tray, beside;
};

class SmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("orb_smoke_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    Projection Project() {
        script::Script s;
        std::string err;
        EXPECT_TRUE(script::LoadScript(kScript, s, err)) << err;
        std::erase_if(s.commands, [](const script::Command& c) { return c.kind == script::Command::Kind::Screenshot; });
        ResetRuntime();
        Input::Install();
        Screen::width = 1080;
        Screen::height = 2340;
        Settings::Open((dir / "projection-store").string());
        std::ostringstream log;
        script::ScriptRunner runner(s, 1.0 / 60, log);
        Random::Seed(runner.ApplyPreamble(1));
        RegisterPlatformTypes();
        RegisterGameTypes();
        World::Get().SetBuildScenes(game::DefaultScenes());
        std::vector<std::string> errors;
        EXPECT_TRUE(World::Get().LoadSceneNow(0, &errors)) << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(runner.Run(), script::kPassed) << log.str();

        Projection p;
        Camera* cam = Camera::main();
        GameObject* board = World::Get().FindByPath("/Board");
        GameObject* tray = World::Get().FindByPath("/Tray2");
        EXPECT_TRUE(cam && board && tray);
        if (!cam || !board || !tray) return p;
        const Vec3 c = board->transform()->position();
        const Mesh* mesh = board->GetComponent<MeshFilter>()->GetMesh();
        const float halfX = mesh->boundsMax.x * board->transform()->localScale().x;
        p.board = cam->WorldToScreenPoint(c).value_or(Vec2{-1, -1});
        p.tray = cam->WorldToScreenPoint(tray->transform()->position()).value_or(Vec2{-1, -1});
        // Half-way between the board's edge and the screen's: the clear background.
        const Vec2 edge = cam->WorldToScreenPoint(c + Vec3{halfX, 0, 0}).value_or(Vec2{-1, -1});
        p.beside = {(edge.x + float(Screen::width)) * 0.5f, edge.y};
        ResetRuntime();
        Settings::Close();
        return p;
    }

    // Runs the smoke script in the game's window; the picture lands in the test's folder.
    RunResult RunWindowed(const std::string& env) {
        return RunOrbello("--replay " + Quote(kScript) + " --data-dir data",
                          dir, kNoDisplay + env + " LP_NUM_THREADS=2");
    }

    void CheckPicture(const Projection& p) {
        Picture pic;
        ASSERT_TRUE(gpu::LoadPng((dir / "smoke.png").string(), pic.rgba, pic.w, pic.h)) << "no picture in " << dir;
        EXPECT_EQ(pic.w * 2340, pic.h * 1080) << "the picture is the portrait canvas";
        // Not blank: a rendered scene has many colours, a cleared or failed frame a handful.
        std::set<uint32_t> colours;
        for (size_t k = 0; k < pic.rgba.size(); k += 4 * 97)
            colours.insert(pic.rgba[k] << 16 | pic.rgba[k + 1] << 8 | pic.rgba[k + 2]);
        EXPECT_GT(colours.size(), 500u);

        const Rgb board = pic.At(p.board, 1080, 2340), tray = pic.At(p.tray, 1080, 2340),
                  beside = pic.At(p.beside, 1080, 2340);
        EXPECT_TRUE(BoardColoured(board)) << "board centre at " << p.board.x << "," << p.board.y << " is " << board;
        EXPECT_TRUE(TrayColoured(tray)) << "tray centre at " << p.tray.x << "," << p.tray.y << " is " << tray;
        EXPECT_TRUE(BackgroundColoured(beside)) << "beside the board at " << p.beside.x << "," << p.beside.y << " is " << beside;
    }

    fs::path dir;
};

TEST_F(SmokeTest, WindowUnderXvfbShowsTheBoardWhereTheCameraProjectsIt) {
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (is the xvfb package installed?)";
    const Projection p = Project();
    // Mesa's software GL (installed by setup) serves Xvfb, so a missing context is a fault here too.
    const RunResult r = RunWindowed("DISPLAY=" + x.display());
    ASSERT_EQ(r.code, 0) << r.err;
    CheckPicture(p);
}

TEST_F(SmokeTest, WindowOnTheOffscreenDriverShowsTheBoardWhereTheCameraProjectsIt) {
    const Projection p = Project();
    const RunResult r = RunWindowed("SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(r.code, 0) << r.err;
    CheckPicture(p);
}

struct NoDisplayCase {
    const char* env;       // besides DISPLAY and WAYLAND_DISPLAY unset
    const char* says;      // a line of stdout
    bool pictures;         // a GL context can still be had offscreen
};

// With nowhere to show a window the game says so in a line and plays its demo headless, writing
// pictures to the folder it names when it can render at all; it never just fails.
TEST_F(SmokeTest, WithoutADisplayTheDemoPlaysHeadless) {
    const NoDisplayCase cases[] = {
        {"", "no display (DISPLAY and WAYLAND_DISPLAY are unset); running the headless demo", true},
        // A driver that has no GL: the window cannot open, so the demo runs, without pictures.
        {"SDL_VIDEODRIVER=dummy", "no window could be opened; running the headless demo", false},
    };
    for (const NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.env);
        fs::remove_all(dir / "data");
        const RunResult r = RunOrbello("--data-dir data", dir, kNoDisplay + c.env);
        const std::string& out = r.out;
        ASSERT_EQ(r.code, 0) << r.output();
        EXPECT_NE(out.find(std::string(c.says) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("headless demo ("), std::string::npos) << out;
        const size_t at = out.find("demo screenshots go to ");
        if (!c.pictures) {
            EXPECT_EQ(at, std::string::npos) << out;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << r.output();
        const std::string folder = out.substr(at + 23, out.find('\n', at) - at - 23);
        std::vector<fs::path> shots;
        for (const auto& e : fs::directory_iterator(dir / folder))
            if (e.path().extension() == ".png") shots.push_back(e.path());
        std::sort(shots.begin(), shots.end());
        ASSERT_GE(shots.size(), 5u) << folder;
        // The last picture is the level's result: a rendered screen, not a cleared one.
        Picture pic;
        ASSERT_TRUE(gpu::LoadPng(shots.back().string(), pic.rgba, pic.w, pic.h));
        std::set<uint32_t> colours;
        for (size_t k = 0; k < pic.rgba.size(); k += 4 * 97)
            colours.insert(pic.rgba[k] << 16 | pic.rgba[k + 1] << 8 | pic.rgba[k + 2]);
        EXPECT_GT(colours.size(), 500u) << shots.back();
        // The demo keeps its store in memory: the player's progress is untouched.
        EXPECT_FALSE(fs::exists(dir / "data" / "settings.db"));
    }
}

}  // namespace
}  // namespace orb::test
