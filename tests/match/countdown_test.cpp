// The countdown: its text, its start by mode, its end at zero and the end check it starts.
#include "match/MatchScene.h"

namespace orb::test {
namespace {

TEST(CountdownFormat, MinutesAndSecondsRoundedDown) {
    struct Case {
        float seconds;
        const char* shown;
    };
    for (const Case& c : {Case{300, "05:00"}, Case{299.99f, "04:59"}, Case{65.4f, "01:05"}, Case{0.9f, "00:00"},
                          Case{0, "00:00"}, Case{-0.01f, "00:00"}, Case{6000, "100:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CountdownTimer::Format(c.seconds), c.shown);
    }
}

class CountdownTest : public MatchScene, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        fps_ = GetParam();
        Load();
        EventLog::Clear();
    }
};

// A 300 s match shows 04:59 on its first running frame and counts down to 00:00; the end is seen on
// the frame after the time is used up, and the match is decided 1 s later.
TEST_P(CountdownTest, MatchCountdownFromFirstRunningFrameToTheEnd) {
    // No turn runs out before the match does.
    StartMatch(GameManager::Mode::OfflineTwoPlayer, [](MatchSettings& ms) { ms.timeForTurn = 400; });
    CountdownTimer* cd = countdown();
    ASSERT_EQ(cd->gameObject(), mc().timer1.get()) << "the countdown just shown takes over";
    EXPECT_EQ(cd->countdownTime, 300.0f);
    EXPECT_EQ(cd->timerText->text, "05:00") << "the scene's text until the first running frame";
    ASSERT_TRUE(RunUntil([&] { return cd->startTime; }, 1));
    EXPECT_EQ(cd->timerText->text, "05:00");
    Frame();
    EXPECT_EQ(cd->timerText->text, "04:59");
    const int64_t firstRunning = frame();

    // The whole five minutes at one frame rate; the others skip to the last two seconds.
    const bool whole = fps_ == 60;
    if (!whole) cd->currentTime = 2;
    ASSERT_TRUE(RunUntil([&] { return cd->currentTime <= 0; }, 301));
    const int64_t usedUp = frame();
    // Float seconds lose a few milliseconds over a long match.
    if (whole) {
        EXPECT_NEAR((usedUp - firstRunning + 1) / fps_, 300, 0.05);
    }
    EXPECT_EQ(cd->timerText->text, "00:00");
    EXPECT_TRUE(cd->startTime);
    EXPECT_TRUE(mc().canPlay);
    Frame();
    EXPECT_FALSE(cd->startTime);
    EXPECT_EQ(cd->currentTime, 0.0f);
    EXPECT_FALSE(mc().canPlay);
    EXPECT_TRUE(probe().matchDecided());
    const int64_t ended = frame();

    // Equal trays when the time is up: a draw, 1 s after the end.
    ASSERT_TRUE(RunUntil([&] { return !mc().timer1->activeSelf(); }, 2));
    EXPECT_EQ(frame(), WaitEnds(ended, 1, fps_));
    Frame();
    EXPECT_GT(ScaleX(matchResult().draw), 0.0f);
    EXPECT_EQ(cd->timerText->text, "00:00") << "a stopped countdown keeps its text";
}

// Solo: the countdown loads the current level's time when it is shown; stopping it keeps its value.
TEST_P(CountdownTest, SoloCountdownLoadsTheLevelsTime) {
    PlaySoloAndFill(2);
    CountdownTimer* cd = countdown();
    ASSERT_EQ(cd->gameObject(), mc().timer.get());
    EXPECT_EQ(cd->countdownTime, gm().levels[2].time);
    EXPECT_TRUE(cd->startTime);

    // Started again, it goes on from there.
    Frames(3);
    cd->startTime = false;
    const float kept = cd->currentTime;
    Frames(10);
    EXPECT_EQ(cd->currentTime, kept);
    cd->startTime = true;
    Frame();
    EXPECT_LT(cd->currentTime, kept);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, CountdownTest, ::testing::Values(30.0, 60.0, 144.0), FpsName);

}  // namespace
}  // namespace orb::test
