// The solo tray fill-in, picking with the hand, the drop marker, and placing a magnet on the board.
#include <cmath>

#include "support/GameScene.h"
#include "platform/Engine.h"
#include "platform/Tween.h"
#include "platform/Screen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace orb::test {
namespace {

// Runs each test body at 30, 60 and 144 frames per second. The parameter goes into fps_, and time
// limits are widened by frame(), because a test sees a change only once the frame it happened in
// has ended.
class PlacementTest : public GameScene, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        GameScene::SetUp();
        fps_ = GetParam();
        LoadForPlay();
        EventLog::Clear();
    }
    // The same label counts magnets up while the tray fills and shows how many are left once play
    // has started.
    std::string CountText() { return mc().numberOfMagnetsText->text; }
    // Length of one frame in seconds: about 0.033 at 30 fps, 0.017 at 60 and 0.007 at 144.
    double frame() const { return 1.0 / fps_; }
    static constexpr float kSurface = -0.35f;
};

TEST_P(PlacementTest, TrayFillsMagnetByMagnetAndThenOpensInput) {
    PrepareSolo(4, true);  // five magnets
    ASSERT_EQ(mc().numberOfMagnets, 5);
    const double t0 = Time::time;
    probe().SetMagnetsInPlace(5, 0);
    // No frame has run since the call, so these checks prove that SetMagnetsInPlace itself shows
    // the counter and starts the first magnet.
    EXPECT_TRUE(mc().number->activeSelf());
    EXPECT_TRUE(SoloMagnet(0)->activeSelf());
    EXPECT_EQ(SoloMagnet(0)->transform()->parent(), mc().userMagnetPlaces[0]->transform());

    std::vector<double> arrivals;  // when the counter shows 1, 2, ...
    std::string shown = CountText();
    // Limited to ten seconds of frames, so a fill that stalls ends in the failed size check below
    // instead of hanging.
    for (int k = 0; k < 10 * fps_ && !mc().canPlay; ++k) {
        Frames(1, fps_);
        // The label is polled once per frame. If it skipped a number, the text would no longer
        // match the number of recorded arrivals and the comparison below would fail.
        if (CountText() != shown) {
            shown = CountText();
            arrivals.push_back(Time::time - t0);
            EXPECT_EQ(shown, std::to_string(arrivals.size()));
            if (arrivals.size() < 5) {
                EXPECT_FALSE(mc().canPlay) << "input opens only after the last magnet";
            }
        }
    }
    ASSERT_EQ(arrivals.size(), 5u);
    EXPECT_TRUE(mc().canPlay);
    // Each magnet's 0.1 s spin starts when the one before ends.
    double previous = 0;
    // Gaps are compared rather than total times, because each spin starts at the frame where the
    // last one ended and the rounding adds up. At 30 fps a gap may last from 0.1 to 0.133 s, at
    // 144 fps from 0.1 to 0.107 s.
    for (double a : arrivals) {
        EXPECT_GE(a - previous, 0.1 - 1e-6);
        EXPECT_LE(a - previous, 0.1 + frame() + 1e-6);
        previous = a;
    }
    EXPECT_TRUE(mc().timer->activeSelf());
    EXPECT_TRUE(mc().Indicator1->activeSelf());
    EXPECT_EQ(CountEvents("sound", "clip", "rollup"), 2u) << "one play, one stop";
    RunSeconds(0.2);  // the last 0.15 s flights end
    for (int k = 0; k < 5; ++k) {
        GameObject* g = SoloMagnet(k);
        EXPECT_EQ(g->transform()->parent(), mc().userMagnetPlaces[k]->transform());
        EXPECT_NEAR(Vec3::Distance(g->transform()->localPosition(), {}), 0, 1e-4f);
        EXPECT_NEAR(g->transform()->localScale().x, 1, 1e-4f);
        EXPECT_TRUE(g->GetComponent<Collider>()->enabled());
    }
    // Index 5 is the sixth magnet, one more than this level uses, so it has to stay hidden.
    EXPECT_FALSE(SoloMagnet(5)->activeSelf());
}

TEST_P(PlacementTest, PickDropAndLandingFollowTheirTimeline) {
    StartSolo(0, true);
    GameObject* magnet = SoloMagnet(0);
    GameObject* hand = mc().Hand.get();
    // Filling the tray logs events of its own; clearing here makes the counts below start at the
    // press.
    EventLog::Clear();

    // Press and hold: the pick starts at once; the hand needs 0.2 s to reach the magnet.
    Press(Middle(magnet));
    Frames(1, fps_);
    const double pressedAt = Time::time;
    EXPECT_TRUE(probe().current() == magnet);
    EXPECT_TRUE(M(magnet)->isPicked);
    EXPECT_FALSE(mc().Indicator1->activeSelf());
    EXPECT_EQ(CountEvents("animator", "trigger", "Pick"), 1u);
    // selectMagnet turns true when the hand arrives. The assertion inside the loop leaves the test
    // if that takes too long, so the loop cannot run forever.
    while (!mc().selectMagnet) {
        Frames(1, fps_);
        ASSERT_LT(Time::time - pressedAt, 0.2 + frame() + 1e-6);
    }
    // pressedAt was read after the frame that began the pick, so up to one frame of the trip may
    // already be over. At 60 fps the accepted span is about 0.183 to 0.217 s.
    EXPECT_GE(Time::time - pressedAt, 0.2 - frame() - 1e-6);
    EXPECT_NEAR(Vec3::Distance(hand->transform()->position(), magnet->transform()->position()), 0, 1e-3f);
    EXPECT_EQ(CountEvents("haptic", "preset", "SoftImpact"), 1u);
    EXPECT_EQ(CountEvents("sound", "clip", "pick"), 1u);
    EXPECT_TRUE(mc().Indicator2->activeSelf());
    EXPECT_EQ(magnet->transform()->parent(), mc().userMagnetPlaces[0]->transform()) << "the magnet waits in its slot";

    // Dragged onto the board, the marker shows under the pointer and follows it.
    const Vec3 target{1.2f, kSurface, 0.8f};
    MoveTo(target);
    Frames(1, fps_);
    ASSERT_TRUE(mc().indicator->activeSelf());
    // The marker covers frame time * 100 of its way, capped at the whole. At 30 and 60 fps that is
    // 1, so it is on the target at once; at 144 fps it is 0.694, which puts it at x = 0.833 and z
    // = 0.556 on its way from the centre.
    const float t = std::min(1.0f, static_cast<float>(frame()) * 100);
    Vec3 at = mc().indicator->transform()->position();
    EXPECT_NEAR(at.x, t * target.x, 2e-3f);
    EXPECT_NEAR(at.z, t * target.z, 2e-3f);

    // Release over the board: the magnet and the hand jump for 0.25 s.
    Release(target);
    Frames(1, fps_);
    const double releasedAt = Time::time;
    EXPECT_TRUE(M(magnet)->isPlaced);
    EXPECT_EQ(magnet->tag, MagnetGameController::kPlacedMagnetTag);
    EXPECT_EQ(magnet->transform()->parent(), nullptr);
    EXPECT_FALSE(mc().Indicator2->activeSelf());
    // Tag, parent and isPlaced have already changed, but the body stays kinematic until the jump
    // ends, so physics does not pull the magnet off its path.
    EXPECT_TRUE(Body(magnet)->isKinematic());
    // selectMagnet stays true throughout the jump and drops on landing, which makes it the signal
    // to wait for here.
    while (mc().selectMagnet) {
        Frames(1, fps_);
        ASSERT_LT(Time::time - releasedAt, 0.25 + frame() + 1e-6);
    }
    EXPECT_GE(Time::time - releasedAt, 0.25 - frame() - 1e-6);
    // Landed: exactly above the hit point, free, attracting and counted.
    Vec3 landed = magnet->transform()->position();
    EXPECT_NEAR(landed.x, target.x, 0.02f);
    EXPECT_NEAR(landed.z, target.z, 0.02f);
    // The landing height is -0.35 + 0.05 = -0.30. The last 0.05 is left to physics, and the check
    // after the half second expects the magnet at -0.35.
    EXPECT_NEAR(landed.y, kSurface + 0.05f, 0.03f);
    EXPECT_EQ(probe().current(), nullptr);
    EXPECT_FALSE(Body(magnet)->isKinematic());
    EXPECT_TRUE(M(magnet)->enabled());
    EXPECT_EQ(CountEvents("sound", "clip", "placed"), 1u);
    // One pulse from the pick and one from the landing.
    EXPECT_EQ(CountEvents("haptic", "preset", "SoftImpact"), 2u);
    EXPECT_EQ(CountEvents("animator", "trigger", "Still"), 1u);
    EXPECT_EQ(mc().counter, 1);
    EXPECT_EQ(probe().temp(), 2);
    EXPECT_EQ(CountText(), "2");
    // The stored number and the field run in opposite senses: 1 in the settings goes with
    // isFirstTime being false.
    EXPECT_EQ(Settings::GetInt("isFirstTime"), 1);
    EXPECT_FALSE(mc().isFirstTime);
    // The hand returns to its rest position; the magnet settles on the board.
    RunSeconds(0.5);
    EXPECT_NEAR(Vec3::Distance(hand->transform()->position(), probe().handStartPos()), 0, 1e-3f);
    EXPECT_NEAR(magnet->transform()->position().y, kSurface, 0.02f);
    EXPECT_TRUE(mc().collidedMagnets.empty());
}

TEST_P(PlacementTest, MarkerHidesOverOtherCollidersAndGrowsBackFromZero) {
    StartSolo(0);
    PickByTap(SoloMagnet(0));
    MoveTo({0, kSurface, 0});
    Frames(2, fps_);
    GameObject* marker = mc().indicator.get();
    ASSERT_TRUE(marker->activeSelf());
    // Longer than the 0.1 s the marker takes to grow, so it is at full size and its child has
    // visibly turned before it gets hidden.
    RunSeconds(0.3);
    Transform* spin = marker->transform()->GetChild(0);
    EXPECT_NE(spin->localRotation(), Quat{}) << "the first child spins while the marker shows";

    MoveTo(Middle(SoloMagnet(1)));  // a tray magnet's collider
    Frames(1, fps_);
    EXPECT_FALSE(marker->activeSelf());
    // Hiding also resets the scale, so the next showing grows from zero instead of popping up at
    // full size.
    EXPECT_EQ(marker->transform()->localScale(), (Vec3{0, 0, 0}));
    EXPECT_EQ(spin->localRotation(), Quat{});
    Frames(2, fps_);
    EXPECT_EQ(spin->localRotation(), Quat{}) << "the spin was stopped, not just reset";

    MoveTo({-1, kSurface, 1});
    Frames(1, fps_);
    EXPECT_TRUE(marker->activeSelf());
    // Growth takes 0.1 s and even the longest frame here, 1/30 s, is shorter, so one frame cannot
    // finish it.
    EXPECT_LT(marker->transform()->localScale().x, 1.0f);
    RunSeconds(0.1 + frame());
    EXPECT_NEAR(marker->transform()->localScale().x, 1.0f, 1e-4f);

    // Over nothing at all (off the board, past its edge): the marker keeps its state.
    MoveTo({0, kSurface, 30});
    Frames(1, fps_);
    EXPECT_TRUE(marker->activeSelf());
    // A release there keeps the magnet held.
    Release({0, kSurface, 30});
    // The magnet remains selected and unplaced, so the player can bring the pointer back and drop
    // it properly.
    Frames(2, fps_);
    EXPECT_TRUE(mc().selectMagnet);
    EXPECT_FALSE(M(SoloMagnet(0))->isPlaced);
}

// The lambda turns each rate into a readable test suffix such as 30fps. GoogleTest needs these
// suffixes to be unique, so two rates that truncate to the same whole number would clash.
INSTANTIATE_TEST_SUITE_P(FrameRates, PlacementTest, ::testing::Values(30.0, 60.0, 144.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "fps"; });

// Rules that do not hinge on the frame rate, so this fixture is not parameterised; a test that
// needs a certain rate sets fps_ itself.
class PointerRulesTest : public GameScene {
protected:
    void SetUp() override {
        GameScene::SetUp();
        LoadForPlay();
    }
};

TEST_F(PointerRulesTest, AboveOneHundredFramesPerSecondTheMarkerClosesPartOfTheGap) {
    // One frame is 0.005 s, so the marker closes 0.005 * 100 = 0.5 of the gap. After the move from
    // a to b, one frame takes x and z from -1 to 0, halfway to 1.
    fps_ = 200;
    StartSolo(0);
    PickByTap(SoloMagnet(0));
    const Vec3 a{-1, -0.35f, -1}, b{1, -0.35f, 1};
    MoveTo(a);
    // The gap halves with each frame, so twenty frames shrink it about a millionfold, well within
    // the tolerance below.
    Frames(20, fps_);
    Vec3 p0 = mc().indicator->transform()->position();
    ASSERT_NEAR(Vec3::Distance(p0, a), 0, 1e-3f);
    MoveTo(b);
    Frames(1, fps_);
    Vec3 p1 = mc().indicator->transform()->position();
    EXPECT_NEAR(p1.x, 0, 2e-3f);
    EXPECT_NEAR(p1.z, 0, 2e-3f);
}

TEST_F(PointerRulesTest, SoloRepickSwitchesTrayMagnetsButNotDuringTheJump) {
    StartSolo(2);  // four magnets
    GameObject* a = SoloMagnet(0);
    GameObject* b = SoloMagnet(1);
    GameObject* c = SoloMagnet(2);
    PickByTap(a);

    // Held A, press B: A is released, the hand goes to B.
    Press(Middle(b));
    // Press and release are kept in separate frames so that the game handles the press before the
    // release arrives.
    Frames(1, fps_);
    Release(Middle(b));
    EXPECT_FALSE(M(a)->isPicked);
    EXPECT_TRUE(M(b)->isPicked);
    EXPECT_TRUE(probe().current() == b);
    // Covers the hand's 0.2 s trip to B.
    RunSeconds(0.25);
    EXPECT_NEAR(Vec3::Distance(mc().Hand->transform()->position(), b->transform()->position()), 0, 1e-3f);
    EXPECT_EQ(a->transform()->parent(), mc().userMagnetPlaces[0]->transform());

    // Drop B, and press C while B is still in the air: nothing is picked.
    const Vec3 spot{0, -0.35f, 0};
    Press(spot);
    Frames(1, fps_);
    Release(spot);
    Frames(1, fps_);
    ASSERT_TRUE(M(b)->isPlaced);
    // The jump lasts 0.25 s, so the press on C comes while B is still in the air.
    RunSeconds(0.1);
    Press(Middle(c));
    Frames(1, fps_);
    Release(Middle(c));
    EXPECT_FALSE(M(c)->isPicked);
    // Long enough for the jump to end, so the checks below see the state after landing and would
    // also catch a delayed pick of C.
    RunSeconds(0.5);
    EXPECT_FALSE(mc().selectMagnet);
    EXPECT_EQ(probe().current(), nullptr);
    EXPECT_EQ(mc().counter, 1);

    // C is still free to pick and place afterwards, and a stray release places nothing twice.
    Release(spot);
    Frames(2, fps_);
    PickByTap(c);
    DropAt({2, -0.35f, 3});
    EXPECT_EQ(mc().counter, 2);
    EXPECT_EQ(c->tag, MagnetGameController::kPlacedMagnetTag);
}

TEST_F(PointerRulesTest, TapOnAButtonInFrontOfTheBoardIsTheButtons) {
    StartSolo(0);
    GameObject* magnet = SoloMagnet(0);
    // A button laid over the tray magnet, on the game manager's canvas.
    Transform* canvas = gm().Home->transform()->parent();
    GameObject* g = World::Get().CreateObject("Cover", canvas, true);
    // The cast is unchecked: it relies on the true passed to CreateObject having given the object
    // a RectTransform.
    auto* rt = static_cast<RectTransform*>(g->transform());
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->sizeDelta = {200, 200};
    const Vec2 at = ScreenOf(Middle(magnet));
    // Anchored at the bottom left, the button measures y upwards, while ScreenOf counts it down
    // from the top. On a screen 2340 high, y = 2000 becomes 340.
    rt->SetAnchoredPosition({at.x, static_cast<float>(Screen::height) - at.y});
    g->AddComponent<Image>();
    int clicks = 0;
    g->AddComponent<Button>()->AddListener([&] { ++clicks; });
    // Confirms that the button really lies under the pointer; without that, the test would say
    // nothing about who gets the tap.
    ASSERT_EQ(UI::ButtonAt(at), g->GetComponent<Button>());

    Press(Middle(magnet));
    Frames(1, fps_);
    Release(Middle(magnet));
    Frames(1, fps_);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(M(magnet)->isPicked);
    // Longer than the hand's 0.2 s trip, so a pick started behind the button would show up by now.
    RunSeconds(0.3);
    EXPECT_FALSE(mc().selectMagnet);

    // Uncovered, the same tap picks.
    g->SetActive(false);
    PickByTap(magnet);
}

TEST_F(PointerRulesTest, HandPickingRightAfterALandingStaysAtItsMagnet) {
    StartSolo(2);
    PickByTap(SoloMagnet(0));
    DropAt({0, -0.35f, 0});  // the hand starts its 0.25 s way back
    GameObject* next = SoloMagnet(1);
    Press(Middle(next));
    Frames(1, fps_);
    Release(Middle(next));
    // The way back and the new trip of 0.2 s would overlap. If the return kept running, it could
    // end last and carry the hand away from the magnet, which the distance check would catch.
    RunSeconds(0.5);
    EXPECT_TRUE(mc().selectMagnet);
    EXPECT_NEAR(Vec3::Distance(mc().Hand->transform()->position(), next->transform()->position()), 0, 1e-3f);
}

TEST_F(PointerRulesTest, EmptyLevelOpensInputAtOnceWithoutTheCounter) {
    PrepareSolo(0);
    // With no magnet to wait for, the call has to open input itself: no frame runs before the
    // checks.
    probe().SetMagnetsInPlace(0, 0);
    EXPECT_TRUE(mc().canPlay);
    EXPECT_TRUE(mc().timer->activeSelf());
    EXPECT_FALSE(mc().number->activeSelf());
}

TEST_F(PointerRulesTest, PressesOnOtherPlayersMagnetsAreIgnoredInMatches) {
    // Two tray magnets named as the two players' copies, in the first player's turn.
    GameObject* mine = SoloMagnet(0);
    GameObject* theirs = SoloMagnet(1);
    for (auto [g, slot, mark] : {std::tuple{mine, mc().userMagnetPlaces[0].get(), MagnetGameController::kPlayer1},
                                 std::tuple{theirs, mc().secondMagnetPlaces[0].get(), MagnetGameController::kPlayer2}}) {
        g->SetActive(true);
        g->transform()->SetParent(slot->transform(), false);
        g->transform()->SetLocalPosition({});
        g->transform()->SetLocalScale({1, 1, 1});
        // The name marks whose magnet it is, and it matches the side of the slot: the first
        // player's in userMagnetPlaces, the second's in secondMagnetPlaces.
        g->name = mark;
    }
    LeaveMenu();
    for (GameManager::Mode mode : {GameManager::Mode::OfflineTwoPlayer, GameManager::Mode::AI}) {
        SCOPED_TRACE(static_cast<int>(mode));
        gm().modes = mode;
        // The probe hands out references, so these assignments write straight into the controller.
        // They are repeated for each mode because the accepted pick below clears canFirstPick.
        probe().isFirstPlayer() = true;
        probe().canFirstPick() = true;
        mc().canPlay = true;
        Press(Middle(theirs));
        Frames(1, fps_);
        Release(Middle(theirs));
        Frames(1, fps_);
        EXPECT_FALSE(M(theirs)->isPicked);
        // A refused press must not use up the turn's pick, or the press on the player's own magnet
        // that follows would be refused too.
        EXPECT_TRUE(probe().canFirstPick());
        Press(Middle(mine));
        Frames(1, fps_);
        Release(Middle(mine));
        EXPECT_TRUE(M(mine)->isPicked);
        EXPECT_FALSE(probe().canFirstPick());
        RunSeconds(0.3);
        EXPECT_TRUE(mc().selectMagnet);
        // Back to the start for the next mode.
        M(mine)->isPicked = false;
        mc().selectMagnet = false;
    }
}

}  // namespace
}  // namespace orb::test
