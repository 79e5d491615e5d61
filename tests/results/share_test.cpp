// Screenshot share from both result screens: the capture never shows the Share button, the file is
// complete when the sheet opens, and a file name from scene data can never leave the data folder.
#include "results/ResultShare.h"

#include <filesystem>
#include <fstream>

#include "menus/MenuScene.h"
#include "platform/services/ScreenCapture.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

// Drives the Share button of both result screens and the static share call behind them, with a
// fake frame grabber in place of the renderer. A press hides the button and plays the click at
// once, while the capture, the file and the share sheet follow by the end of the next frame. The
// tests therefore look at the event log once straight after the press and again one frame later.
// Each takes the log's size beforehand, so that earlier shares are not mistaken for its own.
class ShareScene : public MenuScene {
protected:
    // The grabber holds a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override {
        ScreenCapture::SetFrameGrabber(nullptr);
        MenuScene::TearDown();
    }
    // Stands in for the renderer: a small frame, and a note of whether the Share button was showing.
    void WatchCapture(const Ref<GameObject>& shareButton) {
        // The flag is or-ed, so one capture with the button showing is remembered even if a later
        // one is fine.
        ScreenCapture::SetFrameGrabber([this, shareButton](std::vector<uint8_t>& rgba, int& w, int& h) {
            ++captures_;
            buttonInPicture_ = buttonInPicture_ || (shareButton && shareButton->activeInHierarchy());
            w = 4;
            h = 2;
            // Four bytes per pixel: 4 * 2 * 4 = 32 bytes, all 200.
            rgba.assign(static_cast<size_t>(w * h * 4), 200);
            return true;
        });
    }
    // Returns the newest share entry from mark on, or null when there is none; the pointer leads
    // into the log itself.
    static const Json* LastShare(size_t mark) {
        const Json* found = nullptr;
        for (size_t k = mark; k < EventLog::All().size(); ++k)
            if (EventLog::All()[k]["kind"] == "share") found = &EventLog::All()[k];
        return found;
    }
    // A missing file or one shorter than eight bytes fails the read, which makes the result false
    // before the signature matters.
    static bool IsPng(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        char sig[8] = {};
        in.read(sig, 8);
        return in && std::string(sig, 8) == "\x89PNG\r\n\x1a\n";
    }
    // Shares from a screen whose Share button has popped in; checks what the sheet received.
    void ShareFrom(Component& screen, const Ref<GameObject>& shareButton, const std::string& fileName,
                   const std::function<void()>& press) {
        WatchCapture(shareButton);
        const float money = gm().totalMoney;
        const int level = gm().LevelCounter;
        const size_t mark = EventLog::All().size();
        press();
        EXPECT_FALSE(shareButton->activeSelf());
        EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u);
        // A share logged already here would mean the picture was taken within the press, before a
        // frame without the button was drawn.
        EXPECT_EQ(LastShare(mark), nullptr) << "the sheet waits for the end of the frame";
        Frames(1);
        const Json* share = LastShare(mark);
        ASSERT_NE(share, nullptr);
        EXPECT_EQ((*share)["text"], "LETS PLAY A GAME OF ORBELLO!");
        EXPECT_EQ((*share)["mime"], "image/png");
        const ResultShare* setting = screen.GetComponent<ResultShare>();
        // A screen without a ResultShare component falls back to the built-in link.
        EXPECT_EQ((*share)["link"], setting ? setting->storePageLink : std::string(ResultShare::kDefaultStoreLink));
        const fs::path file = ScreenCapture::PathCombine(ScreenCapture::PersistentDataPath(), fileName);
        EXPECT_EQ((*share)["file"], file.string());
        EXPECT_TRUE(IsPng(file)) << "complete when the sheet opens";
        EXPECT_EQ(captures_, 1);
        EXPECT_FALSE(buttonInPicture_);

        // Once used, Share is gone until the reload; the rest of the screen is untouched.
        press();
        Frames(1);
        EXPECT_EQ(Since(mark, "share"), 1u);
        EXPECT_EQ(gm().totalMoney, money);
        EXPECT_EQ(gm().LevelCounter, level);
    }
    // Not reset by WatchCapture, and ShareFrom expects exactly 1, so a test can call ShareFrom
    // only once.
    int captures_ = 0;
    bool buttonInPicture_ = false;
};

TEST_F(ShareScene, SoloResultSharesItsPicture) {
    LoadAnswered();
    ASSERT_TRUE(LevelCompleteScript::i);
    LevelCompleteScript& screen = *LevelCompleteScript::i;
    screen.CallLevelComplete(true);
    // The button has to be really visible first; otherwise its absence from the picture would
    // prove nothing.
    ASSERT_TRUE(RunUntil([&] { return screen.shareButton->transform()->localScale().x > 0.99f; }, 10));
    ShareFrom(screen, screen.shareButton, screen.screenshotFileName, [&] { screen.OnShareButtonClicked(); });
    ASSERT_TRUE(Tap("LevelCompleteScript", "OnNextButtonClicked")) << "Next still works";
}

TEST_F(ShareScene, TwoPlayerResultSharesTheSameTextAndLink) {
    LoadAnswered();
    // The mode is set before the result is shown, as the screen presents different parts for each
    // mode.
    gm().modes = GameManager::Mode::OfflineTwoPlayer;
    ASSERT_TRUE(LevelCompleteForTwoPlayer::i);
    LevelCompleteForTwoPlayer& screen = *LevelCompleteForTwoPlayer::i;
    ASSERT_NE(screen.screenshotFileName, LevelCompleteScript::i->screenshotFileName) << "each screen its own file";
    screen.LevelComplete(true, "Ada", true);
    ASSERT_TRUE(RunUntil([&] { return screen.shareButton->transform()->localScale().x > 0.99f; }, 10));
    ShareFrom(screen, screen.shareButton, screen.screenshotFileName, [&] { screen.OnShareButtonClicked(); });
}

// Only the last name component is used; what is left empty, "." or ".." shares nothing.
TEST_F(ShareScene, FileNamesStayInsideTheDataFolder) {
    LoadAnswered();
    struct Case {
        const char* name;
        const char* written;  // "" = nothing shared
    };
    const Case cases[] = {
        {"result.png", "result.png"},
        {"../../outside.png", "outside.png"},
        {"/tmp/rooted.png", "rooted.png"},
        {"sub/dir/deep.png", "deep.png"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"dir/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = EventLog::All().size();
        GameObject* host = World::Get().CreateObject("Host");
        ResultShare* share = host->AddComponent<ResultShare>();
        // No button is passed, so this also covers sharing with nothing to hide.
        ResultShare::Share(*share, nullptr, c.name);
        Frames(1);
        const Json* sent = LastShare(mark);
        // An empty expected name means that no sheet may open, not even one without a file.
        if (!*c.written) {
            EXPECT_EQ(sent, nullptr);
            continue;
        }
        ASSERT_NE(sent, nullptr);
        const fs::path expected = ScreenCapture::PathCombine(ScreenCapture::PersistentDataPath(), c.written);
        EXPECT_EQ((*sent)["file"], expected.string());
        EXPECT_TRUE(fs::exists(expected));
        World::Get().Destroy(host);
    }
    // The loop looks for files only inside the data folder; this looks for the one that
    // "../../outside.png" could have left beside the test's directory.
    EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "outside.png"));
}

TEST_F(ShareScene, TheStoreLinkIsASettingOfTheScreen) {
    LoadAnswered();
    GameObject* host = World::Get().CreateObject("Host");
    ResultShare* share = host->AddComponent<ResultShare>();
    // Set before the call, so the link in the log must come from this component and not from the
    // default.
    share->storePageLink = "https://store.example.com/orbello";
    const size_t mark = EventLog::All().size();
    ResultShare::Share(*share, nullptr, "x.png");
    Frames(1);
    ASSERT_NE(LastShare(mark), nullptr);
    EXPECT_EQ((*LastShare(mark))["link"], "https://store.example.com/orbello");
}

}  // namespace
}  // namespace orb::test
