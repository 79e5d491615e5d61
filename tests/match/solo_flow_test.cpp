// A solo level through the real scene: the start from the level table, the typed intro of a first
// game, the tray fill-in, the full-board check, the level's end and the hand-over to the result screen.
#include "match/MatchScene.h"
#include "platform/Tween.h"

namespace orb::test {
namespace {

constexpr float kTop = -0.35f;  // the board's top

class SoloFlowTest : public MatchScene, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        fps_ = GetParam();
        Load();
        EventLog::Clear();
    }
    static int64_t SoundFrame(const std::string& clip, const std::string& action) {
        for (const Json& e : EventLog::All())
            if (e.value("kind", "") == "sound" && e.value("clip", "") == clip && e.value("action", "") == action)
                return e["frame"].get<int64_t>();
        return -1;
    }
};

TEST_P(SoloFlowTest, FirstGameTypesTheIntroThenAWonLevelReachesTheResultScreen) {
    const std::string text = mc().popUptext;
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(mc().popUpText->text, "");
    PlaySolo(0, true);
    const int64_t f0 = frame();
    EXPECT_TRUE(mc().board->activeSelf());
    EXPECT_TRUE(gm().MoneyImage->activeSelf());
    EXPECT_TRUE(mc().isFirstTime);
    EXPECT_EQ(mc().numberOfMagnets, 3);
    EXPECT_EQ(probe().temp(), 3);
    EXPECT_EQ(mc().counter, 0);

    // The timeline by the scheduler's rule: one frame, the 0.5 s pop-in, one character per 0.075 s,
    // 2 s to read, the 0.5 s shrink, the 0.25 s slide of the hands, then the tray fill-in.
    std::vector<int64_t> expectedTyped;
    int64_t at = WaitEnds(f0 + 1, 0.5, fps_);
    for (size_t k = 0; k < text.size(); ++k) {
        expectedTyped.push_back(at);
        at = WaitEnds(at, 0.075, fps_);
    }
    const int64_t typingStops = at;
    const int64_t shrinks = WaitEnds(typingStops, 2, fps_);
    const int64_t slides = WaitEnds(shrinks, 0.5, fps_);
    const int64_t fills = WaitEnds(slides, 0.25, fps_);

    std::vector<int64_t> typed;
    int64_t shrinkSeen = -1, slideSeen = -1, fillSeen = -1;
    const float handZ = mc().Hand->transform()->localPosition().z;
    while (frame() < fills + 1) {
        Frame();
        while (typed.size() < mc().popUpText->text.size()) typed.push_back(frame());
        if (shrinkSeen < 0 && !typed.empty() && frame() > typed.back() && ScaleX(mc().popUp) < 0.999f) shrinkSeen = frame();
        if (slideSeen < 0 && mc().Hand->transform()->localPosition().z != handZ) slideSeen = frame();
        if (fillSeen < 0 && mc().number->activeSelf()) fillSeen = frame();
    }
    EXPECT_EQ(mc().popUpText->text, text);
    EXPECT_EQ(typed, expectedTyped);
    EXPECT_EQ(SoundFrame("typing", "play"), expectedTyped.front());
    EXPECT_EQ(SoundFrame("typing", "stop"), typingStops);
    EXPECT_EQ(shrinkSeen, shrinks);
    EXPECT_EQ(slideSeen, slides);
    EXPECT_EQ(fillSeen, fills);
    EXPECT_NEAR(mc().Hand->transform()->localPosition().z, -9, 1e-4f);
    EXPECT_NEAR(mc().Hand1->transform()->localPosition().z, -9, 1e-4f);
    EXPECT_TRUE(gm().LevelBG->activeSelf());
    EXPECT_EQ(gm().LevelBG->transform()->GetChild(0)->gameObject()->GetComponent<Text>()->text, "LEVEL 1");

    // The fill-in opens input and runs the level's countdown.
    ASSERT_TRUE(RunUntil([&] { return mc().canPlay; }, 5));
    ASSERT_NE(countdown(), nullptr);
    EXPECT_EQ(countdown()->gameObject(), mc().timer.get()) << "the countdown just shown is the one addressed";
    EXPECT_TRUE(countdown()->startTime);
    EXPECT_EQ(countdown()->countdownTime, gm().levels[0].time);

    // Three magnets well apart: none pulls another, so the check 2 s after the last landing wins.
    const Vec3 spots[] = {{-2.5f, kTop, -2.5f}, {2.5f, kTop, -2.5f}, {0, kTop, 2.5f}};
    for (int k = 0; k < 3; ++k) PickAndDrop(TrayMagnet(mc().userMagnetPlaces), spots[k]);
    const int64_t landed = frame();
    EXPECT_EQ(mc().counter, 3);
    EXPECT_EQ(Settings::GetInt("isFirstTime"), 1);
    const int64_t decided = WaitEnds(landed, 2, fps_);
    ASSERT_TRUE(RunUntil([&] { return gm().LevelCounter == 1; }, 3));
    EXPECT_EQ(frame(), decided);
    EXPECT_TRUE(probe().isCompleted());
    EXPECT_FALSE(mc().canPlay);
    EXPECT_FALSE(countdown()->startTime);
    EXPECT_EQ(Settings::GetInt("LevelCounter"), 1);
    EXPECT_FALSE(gm().Home->activeSelf());
    EXPECT_EQ(CountEvents("particle", "object", "/ConfettiFx"), 1u);
    EXPECT_EQ(SoundFrame("confetti", "play"), decided);
    for (const auto& m : mc().userMagnets) EXPECT_TRUE(m->GetComponent<RigidBody>()->isKinematic());

    // The result screen takes over 2 s later.
    const int64_t handedOver = WaitEnds(decided, 2, fps_);
    ASSERT_TRUE(RunUntil([&] { return !gm().LevelBG->activeSelf(); }, 3));
    EXPECT_EQ(frame(), handedOver);
    EXPECT_FALSE(mc().timer->activeSelf());
    EXPECT_FALSE(mc().number->activeSelf());
    Frame();
    EXPECT_GT(ScaleX(soloResult().bg), 0.0f);
}

TEST_P(SoloFlowTest, LevelLostWhenTheCountdownRunsOut) {
    PlaySoloAndFill(0);
    PickAndDrop(TrayMagnet(mc().userMagnetPlaces), {0, kTop, 0});
    countdown()->currentTime = 0.5f;
    ASSERT_TRUE(RunUntil([&] { return !countdown()->startTime; }, 2));
    const int64_t zero = frame();
    EXPECT_FALSE(mc().canPlay) << "input stops on the frame the end is seen";
    EXPECT_EQ(countdown()->timerText->text, "00:00");

    // 2 s later the check finds one of three magnets placed; the result comes one frame after it.
    const int64_t lost = WaitEnds(zero, 2, fps_) + 1;
    ASSERT_TRUE(RunUntil([&] { return SoundFrame("lost", "play") >= 0; }, 3));
    EXPECT_EQ(SoundFrame("lost", "play"), lost);
    EXPECT_EQ(gm().LevelCounter, 0);
    EXPECT_FALSE(Settings::HasKey("LevelCounter"));
    EXPECT_EQ(CountEvents("particle", "object", "/ConfettiFx"), 0u);
    EXPECT_FALSE(gm().Home->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, SoloFlowTest, ::testing::Values(30.0, 60.0, 144.0), FpsName);

class SoloLevelsTest : public MatchScene {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        Load();
    }
    // Plays the current level to a win on a grid whose spots lie farther apart than any level's pull,
    // then waits for the level's end.
    void WinCurrentLevel() {
        PlaySoloAndFill(gm().LevelCounter);
        const int n = mc().numberOfMagnets;
        ASSERT_LE(n, 12);
        int placed = 0;
        for (float z : {-4.0f, -1.33f, 1.33f, 4.0f})
            for (float x : {-3.0f, 0.0f, 3.0f})
                if (placed < n) {
                    PickAndDrop(TrayMagnet(mc().userMagnetPlaces), {x, kTop, z});
                    ++placed;
                }
        ASSERT_TRUE(RunUntil([&] { return probe().isCompleted(); }, 3));
        RunSeconds(2.5);
    }
};

// A won level advances the counter and stores it; after the last level play starts again at the
// first. Next's reload carries the counter into the new scene.
TEST_F(SoloLevelsTest, WinAdvancesTheStoredCounterAndWrapsAfterTheLast) {
    WinCurrentLevel();
    EXPECT_EQ(gm().LevelCounter, 1);
    EXPECT_EQ(Settings::GetInt("LevelCounter"), 1);

    const int last = static_cast<int>(gm().levels.size()) - 1;
    gm().LevelCounter = last;
    World::Get().LoadScene(World::Get().ActiveSceneIndex());
    Frame();
    ASSERT_TRUE(MagnetGameController::i);
    EXPECT_FALSE(probe().isCompleted()) << "a fresh controller";
    WinCurrentLevel();
    EXPECT_EQ(mc().counter, gm().levels[last].numberOfMagnets);
    EXPECT_EQ(gm().LevelCounter, 0);
    EXPECT_EQ(Settings::GetInt("LevelCounter"), 0);
    EXPECT_TRUE(Settings::HasKey("LevelCounter"));
}

// A player who has placed before sees no pop-up: the hands slide one frame plus 0.5 s after the start.
TEST_F(SoloLevelsTest, ReturningPlayerSkipsThePopUpAndGetsTheLevelsNumber) {
    PlaySolo(9, false);
    const int64_t f0 = frame();
    const float handZ = mc().Hand->transform()->localPosition().z;
    ASSERT_TRUE(RunUntil([&] { return mc().Hand->transform()->localPosition().z != handZ; }, 2));
    EXPECT_EQ(frame(), WaitEnds(f0 + 1, 0.5, fps_));
    EXPECT_EQ(ScaleX(mc().popUp), 0.0f);
    EXPECT_EQ(mc().popUpText->text, "");
    EXPECT_EQ(CountEvents("sound", "clip", "typing"), 0u);
    ASSERT_TRUE(RunUntil([&] { return gm().LevelBG->activeSelf(); }, 1));
    EXPECT_EQ(gm().LevelBG->transform()->GetChild(0)->gameObject()->GetComponent<Text>()->text, "LEVEL 10");
}

// The countdown runs out within 2 s of the filling placement: the check that finishes first (the
// placement's) decides, and the countdown's own check ends without a second completion.
TEST_F(SoloLevelsTest, OverlappingChecksCompleteTheLevelOnce) {
    PlaySoloAndFill(0);
    for (float x : {-2.5f, 0.0f, 2.5f}) PickAndDrop(TrayMagnet(mc().userMagnetPlaces), {x, kTop, -1.0f});
    countdown()->currentTime = 0.1f;
    RunSeconds(6);
    EXPECT_EQ(gm().LevelCounter, 1) << "advanced once";
    EXPECT_EQ(CountEvents("particle", "object", "/ConfettiFx"), 1u);
    EXPECT_EQ(CountEvents("sound", "clip", "lost"), 0u);
    EXPECT_EQ(soloResult().completionImage->sprite.name, soloResult().win.name);
}

// The filling placement snaps onto a magnet: the take-back is pending when the check runs, so the
// level goes on with input open again.
TEST_F(SoloLevelsTest, SnapAfterTheFillingPlacementKeepsTheLevelRunning) {
    PlaySoloAndFill(0);
    PickAndDrop(TrayMagnet(mc().userMagnetPlaces), {-2.5f, kTop, 2.0f});
    PickAndDrop(TrayMagnet(mc().userMagnetPlaces), {2.0f, kTop, 2.0f});
    PickAndDrop(TrayMagnet(mc().userMagnetPlaces), {2.45f, kTop, 2.0f});
    EXPECT_EQ(mc().counter, 3);
    RunSeconds(2.5);
    EXPECT_FALSE(probe().isCompleted());
    EXPECT_EQ(mc().counter, 1) << "the two snapped magnets are back in the tray";
    EXPECT_TRUE(mc().canPlay);
    EXPECT_TRUE(countdown()->startTime);
    EXPECT_EQ(gm().LevelCounter, 0);
}

TEST_F(SoloLevelsTest, OnlyTheSoloModeStartsALevel) {
    gm().modes = GameManager::Mode::OfflineTwoPlayer;
    mc().OnPlayButtonClicked();
    RunSeconds(2);
    EXPECT_FALSE(mc().board->activeSelf());
    EXPECT_FALSE(mc().number->activeSelf());
    EXPECT_EQ(mc().numberOfMagnets, 0);
}

// A game whose log nobody reads (the window's) keeps only its latest events however long it runs:
// level after level the log stays at its cap, counts what went, and still holds the latest level's end.
TEST_F(SoloLevelsTest, AnUnreadLogStaysAtItsCapLevelAfterLevel) {
    constexpr size_t kCap = 20;
    EventLog::Limit(kCap, false);
    uint64_t recorded = 0;
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        WinCurrentLevel();
        EXPECT_LE(EventLog::All().size(), kCap);
        EXPECT_GE(CountEvents("particle", "object", "/ConfettiFx"), 1u) << "the latest level's end is kept";
        const uint64_t total = EventLog::Dropped() + EventLog::All().size();
        EXPECT_GT(total, recorded) << "every event counted, kept or dropped";
        recorded = total;
        World::Get().LoadScene(World::Get().ActiveSceneIndex());
        Frame();
    }
    EXPECT_EQ(EventLog::All().size(), kCap);
    EXPECT_GT(recorded, 3 * kCap) << "the levels recorded more than the cap: the bound was tested";
}

}  // namespace
}  // namespace orb::test
