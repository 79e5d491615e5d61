// The solo result screen through the real scene: its timeline after a won and a lost level, and what
// Next and Replay do (once each, however often they are tapped).
#include "match/MatchScene.h"
#include "platform/ui/Button.h"

namespace orb::test {
namespace {

class LevelCompleteTest : public MatchScene, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        fps_ = GetParam();
        Load();
        EventLog::Clear();
    }
    // First frame on which each object's scale has left 0, from the frame after the call on.
    std::vector<int64_t> PopInFrames(const std::vector<Ref<GameObject>>& objects, double seconds) {
        std::vector<int64_t> first(objects.size(), -1);
        for (int k = 0; k < seconds * fps_; ++k) {
            Frame();
            for (size_t n = 0; n < objects.size(); ++n)
                if (first[n] < 0 && objects[n] && ScaleX(objects[n]) != 0) first[n] = frame();
        }
        return first;
    }
};

TEST_P(LevelCompleteTest, WonLevelShowsStarsOneByOneThenNextAndShare) {
    LevelCompleteScript& s = soloResult();
    ASSERT_EQ(s.stars.size(), 3u);
    const int64_t called = frame();
    s.CallLevelComplete(true);
    EXPECT_FALSE(gm().Home->activeSelf());
    EXPECT_FALSE(mc().timer->activeSelf());
    EXPECT_FALSE(mc().number->activeSelf());

    std::vector<Ref<GameObject>> watched = {s.bg, s.stars[0], s.stars[1], s.stars[2], s.completionImage->gameObject(),
                                            s.nextButton, s.shareButton, s.replayButton};
    auto first = PopInFrames(watched, 3);
    const int64_t bg = called + 1;
    const int64_t star0 = WaitEnds(bg, 0.2, fps_);
    const int64_t star1 = WaitEnds(star0, 0.5, fps_);
    const int64_t star2 = WaitEnds(star1, 0.5, fps_);
    const int64_t picture = WaitEnds(star2, 0.5, fps_);
    const int64_t buttons = WaitEnds(picture, 0.25, fps_);
    EXPECT_EQ(first, (std::vector<int64_t>{bg, star0, star1, star2, picture, buttons, buttons, -1}));
    EXPECT_EQ(s.completionImage->sprite.name, s.win.name);
    EXPECT_EQ(s.caption->text, "LEVEL COMPLETE!");
    for (const auto& star : s.stars) {
        EXPECT_NEAR(star->transform()->localScale().x, 1, 1e-5f);
        EXPECT_NEAR(std::abs(star->transform()->localRotation().w), 1, 1e-5f) << "one whole turn";
    }
    EXPECT_EQ(CountEvents("sound", "action", "play"), 3u) << "one sound per star, nothing else";
    EXPECT_EQ(CountEvents("sound", "clip", "lost"), 0u);
}

TEST_P(LevelCompleteTest, LostLevelShowsThePictureAndReplayOnly) {
    LevelCompleteScript& s = soloResult();
    const int64_t called = frame();
    s.CallLevelComplete(false);
    EXPECT_EQ(EventFrame("sound", "clip", "lost"), called) << "the lost sound plays inside the call";
    std::vector<Ref<GameObject>> watched = {s.bg, s.completionImage->gameObject(), s.replayButton,
                                            s.stars[0], s.nextButton, s.shareButton};
    auto first = PopInFrames(watched, 2);
    const int64_t picture = WaitEnds(called + 1, 0.2, fps_);
    EXPECT_EQ(first, (std::vector<int64_t>{called + 1, picture, WaitEnds(picture, 0.25, fps_), -1, -1, -1}));
    EXPECT_EQ(s.completionImage->sprite.name, s.lose.name);
    EXPECT_EQ(s.caption->text, "TIME'S UP!");
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LevelCompleteTest, ::testing::Values(30.0, 60.0, 144.0), FpsName);

class LevelCompleteButtonsTest : public MatchScene {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        Load();
    }
    Button* ButtonOf(const Ref<GameObject>& g) { return g->GetComponent<Button>(); }
    // Taps the button the way a finger does, through the UI's hit test.
    void Tap(const std::string& type, const std::string& method) {
        std::string err;
        auto p = UI::ButtonPoint(type, method, err);
        if (!p) return;  // nothing tappable there any more
        Input::Inject(*p, PointerAction::Press);
        Frame();
        Input::Inject(*p, PointerAction::Release);
        Frame();
    }
};

// Next grants the reward once, reports it once and reloads 0.5 s later, however often it is tapped;
// the button is non-interactable within the click.
TEST_F(LevelCompleteButtonsTest, NextGrantsTheRewardOnceAndReloadsHalfASecondLater) {
    gm().totalMoney = 50;
    soloResult().CallLevelComplete(true);
    RunSeconds(3);
    Ref<LevelCompleteScript> screen = &soloResult();
    Ref<Button> next = ButtonOf(screen->nextButton);
    bool interactableInClick = true;
    next->AddListener([&] { interactableInClick = next->interactable; });
    EventLog::Clear();
    Tap("LevelCompleteScript", "OnNextButtonClicked");
    // The click runs in the release frame's input step, before that frame's time advances.
    const int64_t clicked = frame();
    EXPECT_FALSE(interactableInClick);
    Tap("LevelCompleteScript", "OnNextButtonClicked");
    next->Click();
    screen->OnNextButtonClicked();  // a call that gets past the button
    EXPECT_EQ(gm().totalMoney, 250.0f);
    EXPECT_EQ(Settings::GetFloat("Money"), 250.0f);
    EXPECT_EQ(CountEvents("leaderboard", "action", "report"), 1u);
    EXPECT_EQ(CountEvents("sound", "clip", "click"), 1u);
    ASSERT_TRUE(RunUntil([&] { return CountEvents("reload") > 0; }, 1));
    EXPECT_EQ(EventFrame("reload", "index", 0), WaitEnds(clicked - 1, 0.5, fps_));
    Frame();
    EXPECT_FALSE(screen) << "the scene was rebuilt";
    EXPECT_EQ(gm().totalMoney, 250.0f) << "the money survives the reload";
    EXPECT_EQ(CountBeforeReload("leaderboard", "action", "report"), 1u);
    EXPECT_EQ(CountEvents("reload"), 1u);
}

TEST_F(LevelCompleteButtonsTest, ReplayReloadsInTheSameFrameWithoutReward) {
    gm().LevelCounter = 3;
    soloResult().CallLevelComplete(false);
    RunSeconds(2);
    Ref<Button> replay = ButtonOf(soloResult().replayButton);
    bool interactableInClick = true;
    replay->AddListener([&] { interactableInClick = replay->interactable; });
    EventLog::Clear();
    Tap("LevelCompleteScript", "OnReplayButtonClicked");
    EXPECT_FALSE(interactableInClick);
    EXPECT_EQ(EventFrame("reload", "index", 0), frame());
    EXPECT_EQ(CountEvents("reload"), 1u);
    EXPECT_EQ(gm().totalMoney, 0.0f);
    EXPECT_FALSE(Settings::HasKey("Money"));
    EXPECT_EQ(gm().LevelCounter, 3);
    EXPECT_EQ(CountBeforeReload("leaderboard"), 0u);
}

// With sound off the screen plays nothing at all, and a second call shows nothing a second time.
TEST_F(LevelCompleteButtonsTest, SilentWithSoundOffAndShownOnce) {
    gm().isSound = false;
    EventLog::Clear();
    soloResult().CallLevelComplete(false);
    RunSeconds(1);
    soloResult().CallLevelComplete(true);
    RunSeconds(3);
    soloResult().OnReplayButtonClicked();
    EXPECT_EQ(CountEvents("sound"), 0u);
    EXPECT_EQ(ScaleX(soloResult().stars[0]), 0.0f) << "the second call started no presentation";
    EXPECT_EQ(ScaleX(soloResult().nextButton), 0.0f);
    EXPECT_EQ(soloResult().completionImage->sprite.name, soloResult().lose.name);
}

}  // namespace
}  // namespace orb::test
