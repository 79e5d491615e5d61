// The two-player / computer result screen through the real scene: what each outcome shows and when,
// and Next, which pays only after beating the computer (once).
#include "match/MatchScene.h"
#include "platform/ui/Button.h"

namespace orb::test {
namespace {

using Mode = GameManager::Mode;

// Plays the match result screen through its outcomes at several frame rates, then presses its Next
// button. The timeline tests record the frame on which each part's scale first leaves 0 and
// compare the whole list with frames computed from the expected waits, so a part that shows early,
// late or wrongly fails alike. The Next tests follow money, leaderboard report, click sound and
// reload through the event log. Every case reloads the scene first, which replaces the screen
// object, so the screen has to be fetched again after a reload.
class TwoPlayerResultTest : public MatchScene, public ::testing::WithParamInterface<double> {
protected:
    // The frame rate is set after the base set-up and before loading; the log is cleared last so
    // that sounds from loading are not counted.
    void SetUp() override {
        MatchScene::SetUp();
        fps_ = GetParam();
        Load();
        EventLog::Clear();
    }
    // Steps frame by frame and keeps the first frame on which each scale is not 0; -1 means the
    // object never showed.
    std::vector<int64_t> PopInFrames(const std::vector<Ref<GameObject>>& objects, double seconds) {
        std::vector<int64_t> first(objects.size(), -1);
        for (int k = 0; k < seconds * fps_; ++k) {
            Frame();
            for (size_t n = 0; n < objects.size(); ++n)
                if (first[n] < 0 && objects[n] && ScaleX(objects[n]) != 0) first[n] = frame();
        }
        return first;
    }
    // The order here is the order of the expected lists below. It is built on demand because a
    // reload replaces the objects.
    std::vector<Ref<GameObject>> Watched() {
        LevelCompleteForTwoPlayer& r = matchResult();
        return {r.draw, r.BG, r.win, r.BG1, r.stars[0], r.stars[1], r.stars[2], r.completionImage->gameObject(),
                r.nextButton, r.shareButton};
    }
};

TEST_P(TwoPlayerResultTest, EachOutcomeShowsItsOwnPartsOnItsTimeline) {
    LevelCompleteForTwoPlayer& r = matchResult();
    ASSERT_EQ(r.stars.size(), 3u);
    struct Case {
        const char* name;
        Mode mode;
        bool x;
        const char* s;
        bool isWin;
    };
    // x false is a draw, whatever isWin says; with x true, isWin false against the computer means
    // that the computer won.
    for (const Case& c : {Case{"draw", Mode::OfflineTwoPlayer, false, "NO", false},
                          Case{"two-player win", Mode::OfflineTwoPlayer, true, "ADA", true},
                          Case{"human beats the computer", Mode::AI, true, "YOUR", true},
                          Case{"computer wins", Mode::AI, true, "AI", false}}) {
        SCOPED_TRACE(c.name);
        World::Get().LoadScene(World::Get().ActiveSceneIndex());
        Frame();
        // Set after the reload, on the scene that will show the result.
        gm().modes = c.mode;
        EventLog::Clear();
        const int64_t called = frame();
        matchResult().LevelComplete(c.x, c.s, c.isWin);
        EXPECT_FALSE(mc().timer1->activeSelf());
        EXPECT_FALSE(mc().home->activeSelf());
        EXPECT_FALSE(mc().player1->activeSelf());
        EXPECT_FALSE(mc().player2->activeSelf());
        auto first = PopInFrames(Watched(), 2);
        // The first parts show on the frame after the call, and the later waits count from there.
        const int64_t f1 = called + 1;
        auto at = [&](double s) { return WaitEnds(f1, s, fps_); };
        // draw, BG, win, BG1, star 0..2, picture, Next, Share
        std::vector<int64_t> expected;
        const LevelCompleteForTwoPlayer& now = matchResult();
        if (!c.x) {
            expected = {f1, -1, -1, -1, -1, -1, -1, -1, at(0.25), at(0.25)};
            EXPECT_EQ(CountEvents("sound", "clip", "lost"), 1u);
        } else if (c.mode == Mode::OfflineTwoPlayer) {
            // Next and Share wait from the banner's frame, not from f1. At 30 fps 0.25 s is 7.5
            // frames, so two waits in a row need not end where a single one of 0.5 s would.
            const int64_t banner = at(0.25);
            expected = {-1, f1, banner, -1, -1, -1, -1, -1, WaitEnds(banner, 0.25, fps_), WaitEnds(banner, 0.25, fps_)};
            EXPECT_EQ(now.winnerText->text, "ADA");
            EXPECT_EQ(EventFrame("particle", "object", "/ConfettiFx"), f1);
            EXPECT_EQ(EventFrame("sound", "clip", "confetti"), f1);
        } else if (c.isWin) {
            // Each star, the picture and the buttons wait for the one before, so the frames are
            // chained; the first star comes with the background at f1.
            const int64_t s1 = at(0.25), s2 = WaitEnds(s1, 0.25, fps_), picture = WaitEnds(s2, 0.25, fps_);
            const int64_t buttons = WaitEnds(picture, 0.25, fps_);
            expected = {-1, -1, -1, f1, f1, s1, s2, picture, buttons, buttons};
            EXPECT_EQ(now.completionImage->sprite.name, now.winImage.name);
            EXPECT_TRUE(now.winFromAI);
            EXPECT_EQ(now.caption->text, "YOU WIN!");
            EXPECT_EQ(CountEvents("sound", "action", "play"), 3u) << "the stars' sounds";
        } else {
            // The picture comes at once with the background, with no stars before it, so the
            // buttons need only one wait.
            expected = {-1, -1, -1, f1, -1, -1, -1, f1, at(0.25), at(0.25)};
            EXPECT_EQ(now.completionImage->sprite.name, now.loseImage.name);
            EXPECT_FALSE(now.winFromAI);
            EXPECT_EQ(now.caption->text, "AI WINS!");
            EXPECT_EQ(EventFrame("sound", "clip", "lost"), f1);
        }
        EXPECT_EQ(first, expected);
        if (c.mode == Mode::AI) {
            EXPECT_EQ(now.winnerText->text, "") << "no name against the computer";
        } else {
            EXPECT_EQ(now.caption->text, "") << "the two-player screen names the winner instead";
        }
    }
}

// 0.25 s is 7.5, 15 and 36 frames at these rates, so waits ending between frames and on a frame
// are both covered.
INSTANTIATE_TEST_SUITE_P(FrameRates, TwoPlayerResultTest, ::testing::Values(30.0, 60.0, 144.0), FpsName);

class TwoPlayerNextTest : public MatchScene {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        Load();
    }
    // Press and release each get a frame of their own. With no tappable Next it does nothing, so
    // it can be repeated after the button is gone.
    void TapNext() {
        std::string err;
        auto p = UI::ButtonPoint("LevelCompleteForTwoPlayer", "OnNextButtonClicked", err);
        if (!p) return;
        Input::Inject(*p, PointerAction::Press);
        Frame();
        Input::Inject(*p, PointerAction::Release);
        Frame();
    }
};

// Only Next after beating the computer adds 200, once, and reloads 0.5 s later; every other outcome
// reloads at once and pays nothing.
TEST_F(TwoPlayerNextTest, NextPaysOnlyAfterBeatingTheComputer) {
    struct Case {
        const char* name;
        Mode mode;
        bool x, isWin;
        float money;
    };
    for (const Case& c : {Case{"beat the computer", Mode::AI, true, true, 200}, Case{"lost to it", Mode::AI, true, false, 0},
                          Case{"draw with it", Mode::AI, false, false, 0},
                          Case{"two players", Mode::OfflineTwoPlayer, true, true, 0}}) {
        SCOPED_TRACE(c.name);
        World::Get().LoadScene(World::Get().ActiveSceneIndex());
        Frame();
        gm().modes = c.mode;
        gm().totalMoney = 0;
        // The stored money outlives a scene reload, so without this the 200 of the first case
        // would show up in the next ones.
        Settings::SetFloat("Money", 0);
        matchResult().LevelComplete(c.x, "X", c.isWin);
        // Longer than the slowest timeline, four waits of 0.25 s, so Next has popped in for every
        // outcome.
        RunSeconds(2);
        Ref<LevelCompleteForTwoPlayer> screen = &matchResult();
        Ref<Button> next = screen->nextButton->GetComponent<Button>();
        bool interactableInClick = true;
        // Reads the flag during the click; a look afterwards could not tell whether it was cleared
        // inside the click or later.
        next->AddListener([&] { interactableInClick = next->interactable; });
        EventLog::Clear();
        TapNext();
        // The click runs in the release frame's input step, before that frame's time advances.
        const int64_t clicked = frame();
        EXPECT_FALSE(interactableInClick);
        TapNext();
        TapNext();
        // Where the reload comes at once the screen may be gone by now, and the Ref is then false.
        if (screen) screen->OnNextButtonClicked();  // a call that gets past the button
        RunSeconds(1);
        EXPECT_EQ(gm().totalMoney, c.money);
        EXPECT_EQ(Settings::GetFloat("Money"), c.money);
        EXPECT_EQ(CountBeforeReload("leaderboard", "action", "report"), c.money > 0 ? 1u : 0u);
        EXPECT_EQ(CountEvents("sound", "clip", "click"), 1u);
        EXPECT_EQ(CountEvents("reload"), 1u);
        // The wait begins before the release frame's time advances, so that frame already counts
        // towards the 0.5 s; hence clicked - 1. Without a reward the reload falls in the click's
        // own frame.
        EXPECT_EQ(EventFrame("reload", "index", 0), c.money > 0 ? WaitEnds(clicked - 1, 0.5, fps_) : clicked);
    }
}

}  // namespace
}  // namespace orb::test
