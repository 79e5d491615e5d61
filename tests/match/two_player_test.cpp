// Two players and the computer through the real scene: dealing, the banner switch and the turn clock,
// the hand-over after the take-back, the three endings and the one that decides when they overlap.
#include <algorithm>
#include <utility>

#include "match/MatchScene.h"
#include "platform/Mesh.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/render/MeshRenderer.h"

namespace orb::test {
namespace {

constexpr float kTop = -0.35f;
using Mode = GameManager::Mode;

Color ModelColor(GameObject* magnet) { return magnet->GetComponentInChildren<MeshRenderer>(true)->color; }

class TwoPlayerTest : public MatchScene, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        fps_ = GetParam();
        Load();
        EventLog::Clear();
    }
};

// Set-up, the first turn's timeline, a snap that hands the opponent's magnet over, and a win by the
// empty tray: player 1 empties first, player 2 answers with magnets left.
TEST_P(TwoPlayerTest, MatchPlayedToAWin) {
    StartMatch(Mode::OfflineTwoPlayer, [](MatchSettings& ms) { ms.noOfMagnets = 4; });
    const int64_t setUp = frame();
    EXPECT_EQ(mc().numberOfMagnets, 2);
    EXPECT_EQ(mc().numberOfMagnets1, 2);
    EXPECT_EQ(mc().player1Name->text, "ADA's TURN");
    EXPECT_EQ(mc().player2Name->text, "BO's TURN");
    EXPECT_TRUE(mc().board->activeSelf());
    EXPECT_TRUE(mc().home->activeSelf());
    EXPECT_FALSE(mc().MainMenu->activeSelf());
    EXPECT_FALSE(gm().MoneyImage->activeSelf());
    EXPECT_FALSE(gm().SettingImage->activeSelf());
    ASSERT_EQ(mc().tempMagnets.size(), 4u);
    // Each owner's magnets in their own colour, neither of them the solo one.
    const Color solo = ModelColor(mc().userMagnets[0].get());
    const Color colour1 = ModelColor(mc().tempMagnets[0].get()), colour2 = ModelColor(mc().tempMagnets[2].get());
    EXPECT_NE(colour1, colour2);
    EXPECT_NE(colour1, solo);
    EXPECT_NE(colour2, solo);
    for (int k = 0; k < 4; ++k) {
        GameObject* m = mc().tempMagnets[k].get();
        const auto& slots = k < 2 ? mc().userMagnetPlaces : mc().secondMagnetPlaces;
        EXPECT_EQ(m->name, k < 2 ? "player 1" : "player 2");
        EXPECT_EQ(ModelColor(m), k < 2 ? colour1 : colour2);
        EXPECT_EQ(m->transform()->parent(), slots[k % 2]->transform());
        EXPECT_EQ(M(m)->magnetProperties.attractDistance, MatchSettings::i->distance);
        EXPECT_EQ(M(m)->magnetProperties.magnetStrength, MatchSettings::i->strength);
    }
    EXPECT_EQ(CountEvents("sound", "clip", "bet1") + CountEvents("sound", "clip", "bet2"), 1u) << "one start sound";
    ASSERT_NE(countdown(), nullptr);
    EXPECT_EQ(countdown()->gameObject(), mc().timer1.get());
    EXPECT_EQ(countdown()->currentTime, 300.0f);
    EXPECT_FALSE(countdown()->startTime) << "stopped until the hands are in";

    // Hands in after 0.25 s: the countdown starts and player 1's turn begins; its clock runs once the
    // banners have switched (0.25 s).
    const int64_t turnStarts = WaitEnds(setUp, 0.25, fps_);
    const int64_t clockRuns = WaitEnds(turnStarts, 0.25, fps_);
    ASSERT_TRUE(RunUntil([&] { return probe().isFirstPlayer(); }, 1));
    EXPECT_EQ(frame(), turnStarts);
    EXPECT_TRUE(countdown()->startTime);
    EXPECT_EQ(mc().player1timelefttext->text, "10");
    EXPECT_FALSE(mc().canPlay);
    ASSERT_TRUE(WaitForTurn(false, 1));
    EXPECT_EQ(frame(), clockRuns);
    EXPECT_EQ(mc().player1timelefttext->text, "10");
    Frame();
    EXPECT_EQ(mc().player1timelefttext->text, "9");
    RunSeconds(0.25);
    EXPECT_EQ(mc().player1->transform()->localScale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(ScaleX(mc().player2), 0.0f);

    // Player 1 drops far from everything; the hand-over comes 1 s after the landing.
    TurnPickAndDrop(false, {-2.0f, kTop, -2.0f});
    const int64_t landed = frame();
    EXPECT_EQ(mc().numberOfMagnets, 1);
    ASSERT_TRUE(RunUntil([&] { return probe().isSecondPlayer(); }, 2));
    EXPECT_EQ(frame(), WaitEnds(landed, 1, fps_));
    GameObject* first = mc().tempMagnets[0].get();
    ASSERT_TRUE(WaitForTurn(true, 1));
    RunSeconds(0.25);
    EXPECT_EQ(mc().player2->transform()->localScale(), (Vec3{-1, -1, 1})) << "turned for the player across";

    // Player 2 drops against player 1's magnet: both snap and go to player 2, who now owns both.
    const Vec3 a = first->transform()->position();
    TurnPickAndDrop(true, {a.x + 0.45f, kTop, a.z});
    ASSERT_TRUE(RunUntil([&] { return probe().isFirstPlayer(); }, 2));
    EXPECT_EQ(mc().numberOfMagnets, 1);
    EXPECT_EQ(mc().numberOfMagnets1, 3);
    EXPECT_EQ(first->name, "player 2");
    EXPECT_EQ(ModelColor(first), colour2) << "painted for its new owner";
    bool inSecondTray = false;
    for (const auto& slot : mc().secondMagnetPlaces) inSecondTray = inSecondTray || first->transform()->parent() == slot->transform();
    EXPECT_TRUE(inSecondTray);

    ASSERT_TRUE(WaitForTurn(false, 1));
    TurnPickAndDrop(false, {2.0f, kTop, 2.0f});
    ASSERT_TRUE(WaitForTurn(true, 3));
    TurnPickAndDrop(true, {-2.0f, kTop, 2.5f});
    EXPECT_EQ(mc().numberOfMagnets, 0);
    EXPECT_EQ(mc().numberOfMagnets1, 2);

    // Player 1's next turn finds the tray empty: the match is decided 1 s later.
    ASSERT_TRUE(RunUntil([&] { return probe().matchDecided(); }, 2));
    const int64_t emptyTurn = frame();
    EXPECT_FALSE(countdown()->startTime);
    EXPECT_FALSE(mc().canPlay);
    EXPECT_FALSE(probe().isFirstPlayer() || probe().isSecondPlayer() || probe().isTurn());
    ASSERT_TRUE(RunUntil([&] { return !mc().timer1->activeSelf(); }, 2));
    EXPECT_EQ(frame(), WaitEnds(emptyTurn, 1, fps_));
    Frame();
    EXPECT_EQ(matchResult().winnerText->text, "ADA");
    EXPECT_GT(ScaleX(matchResult().BG), 0.0f);
    EXPECT_EQ(ScaleX(matchResult().draw), 0.0f);
}

// The far hands rest where the near ones do, out of sight: no point of either far glove projects onto
// the screen once the hands are in, yet the picking one comes into view when it reaches for a magnet.
TEST_P(TwoPlayerTest, RestingFarHandsStayOffTheScreen) {
    StartMatch(Mode::OfflineTwoPlayer, nullptr);
    ASSERT_TRUE(WaitForTurn(false));
    RunSeconds(0.3);  // every pose blend has ended
    const Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    // The glove's vertical extent on the screen, in pixels from the top.
    auto span = [&](const Ref<GameObject>& hand) {
        Transform* model = hand->transform()->GetChild(0);
        const Mesh* mesh = model->gameObject()->GetComponent<MeshFilter>()->GetMesh();
        float top = 1e9f, bottom = -1e9f;
        for (Vec3 p : mesh->positions)
            if (auto px = camera->WorldToScreenPoint(model->TransformPoint(p))) {
                top = std::min(top, px->y);
                bottom = std::max(bottom, px->y);
            }
        return std::pair{top, bottom};
    };
    EXPECT_LT(span(mc().Hand2).second, 0.0f);
    EXPECT_LT(span(mc().Hand3).second, 0.0f);

    TurnPickAndDrop(false, {-2.0f, kTop, -2.0f});
    ASSERT_TRUE(WaitForTurn(true, 3));
    probe().PickMagnet(TrayMagnet(mc().secondMagnetPlaces));
    ASSERT_TRUE(RunUntil([&] { return mc().selectMagnet; }, 2));
    RunSeconds(0.2);
    const auto [top, bottom] = span(mc().Hand2);
    EXPECT_GT(bottom, 0.0f) << "the reaching glove is on the screen";
    EXPECT_LT(top, static_cast<float>(Screen::height));
}

TEST_P(TwoPlayerTest, BothTraysEmptiedOnConsecutiveTurnsIsADraw) {
    StartMatch(Mode::OfflineTwoPlayer, [](MatchSettings& ms) { ms.noOfMagnets = 3; });  // 1 each
    EXPECT_EQ(mc().numberOfMagnets, 1);
    ASSERT_TRUE(WaitForTurn(false));
    TurnPickAndDrop(false, {-2.0f, kTop, -2.0f});
    ASSERT_TRUE(WaitForTurn(true));
    TurnPickAndDrop(true, {2.0f, kTop, 2.0f});
    ASSERT_TRUE(RunUntil([&] { return probe().matchDecided(); }, 2));
    const int64_t emptyTurn = frame();
    ASSERT_TRUE(RunUntil([&] { return ScaleX(matchResult().draw) > 0; }, 2));
    EXPECT_EQ(frame(), WaitEnds(emptyTurn, 1, fps_) + 1);
    EXPECT_EQ(matchResult().winnerText->text, "");
    EXPECT_EQ(ScaleX(matchResult().BG), 0.0f);
    EXPECT_EQ(CountEvents("sound", "clip", "lost"), 1u) << "the draw's own sound";
}

// The player on turn never drops: the clock runs out, the pop-up shows for 1.5 s and the other wins
// without any comparison of the trays.
TEST_P(TwoPlayerTest, TurnTimeOutEndsTheMatchForTheOtherPlayer) {
    StartMatch(Mode::OfflineTwoPlayer, nullptr);
    ASSERT_TRUE(WaitForTurn(false));
    const int64_t clockRuns = frame();
    ASSERT_TRUE(RunUntil([&] { return probe().timeLeft() <= 0; }, 12));
    const int64_t spent = frame();
    EXPECT_NEAR(static_cast<double>(spent - clockRuns), 10 * fps_, 1.0);
    EXPECT_TRUE(probe().isTurn()) << "the end is seen on the next frame";
    Frame();
    const int64_t timedOut = frame();
    EXPECT_FALSE(probe().isTurn());
    EXPECT_FALSE(mc().canPlay);
    EXPECT_EQ(mc().outOfTimeText->text, "ADA RAN OUT OF TIME");
    EXPECT_EQ(mc().player1timelefttext->text, "0");
    EXPECT_GT(ScaleX(mc().outOfTime), 0.0f);

    // 0.25 s in, 1 s shown, 0.25 s out; then the result names player 2.
    const int64_t shown = WaitEnds(timedOut - 1, 0.25, fps_);
    const int64_t ends = WaitEnds(shown, 1.25, fps_);
    ASSERT_TRUE(RunUntil([&] { return !mc().timer1->activeSelf(); }, 3));
    EXPECT_EQ(frame(), ends);
    EXPECT_EQ(ScaleX(mc().outOfTime), 0.0f);
    Frame();
    EXPECT_EQ(matchResult().winnerText->text, "BO");
    EXPECT_EQ(mc().numberOfMagnets, 3);
    EXPECT_EQ(mc().numberOfMagnets1, 3);
}

// The computer's turn at both difficulties: 2 s after its clock starts it picks from its tray (never
// slot 0 first), its hand reaches the magnet in 0.2 s and it drops on the board in that frame.
TEST_P(TwoPlayerTest, ComputerPlaysItsTurnAtBothDifficulties) {
    for (bool pro : {false, true}) {
        SCOPED_TRACE(pro ? "hard" : "easy");
        if (pro) {
            World::Get().LoadScene(World::Get().ActiveSceneIndex());
            Frame();
            EventLog::Clear();
        }
        StartMatch(Mode::AI, [pro](MatchSettings& ms) { ms.isPro = pro; });
        EXPECT_EQ(mc().player1Name->text, "YOUR's TURN");
        EXPECT_EQ(mc().player2Name->text, "AI's TURN");
        ASSERT_TRUE(WaitForTurn(false));
        EXPECT_EQ(mc().difficultyCounterLimit, pro ? 100 : 5);
        TurnPickAndDrop(false, {-2.5f, kTop, -3.5f});
        ASSERT_TRUE(WaitForTurn(true, 2));
        const int64_t clockRuns = frame();

        ASSERT_TRUE(RunUntil([&] { return !probe().canSecondPick(); }, 3));
        EXPECT_EQ(frame(), WaitEnds(clockRuns, 2, fps_));
        GameObject* picked = probe().current();
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(picked->name, "player 2");
        EXPECT_NE(picked->transform()->parent(), mc().secondMagnetPlaces[0]->transform());
        EXPECT_GE(probe().randomNoForAI(), 1);
        const int64_t pickedAt = frame();

        ASSERT_TRUE(RunUntil([&] { return M(picked)->isPlaced; }, 1));
        EXPECT_EQ(frame(), WaitEnds(pickedAt - 1, 0.2, fps_)) << "the drop follows the hand's arrival";
        EXPECT_FALSE(probe().isTurn());
        EXPECT_EQ(mc().difficultyCounter, 0);
        const Vec3 spot = mc().raycastObject->position();
        EXPECT_EQ(spot.y, kTop);
        EXPECT_LE(std::abs(spot.x), 3.4f);
        EXPECT_LE(std::abs(spot.z), 4.4f);

        ASSERT_TRUE(RunUntil([&] { return !mc().selectMagnet; }, 1));
        EXPECT_EQ(mc().numberOfMagnets1, 2);
        ASSERT_TRUE(WaitForTurn(false, 3)) << "the take-back hands the turn back to player 1";
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, TwoPlayerTest, ::testing::Values(30.0, 60.0, 144.0), FpsName);

class ComputerTest : public MatchScene {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        Load();
    }
    // An AI match whose turn is handed to the computer by hand, holding `magnet` as if it had picked it.
    GameObject* ComputerHolds() {
        StartMatch(Mode::AI, nullptr);
        EXPECT_TRUE(WaitForTurn(false));
        probe().isFirstPlayer() = false;
        probe().isSecondPlayer() = true;
        probe().canSecondPick() = false;
        GameObject* magnet = TrayMagnet(mc().secondMagnetPlaces);
        M(magnet)->isPicked = true;
        probe().setCurrent(magnet);
        return magnet;
    }
    // The k-th candidate spot (from 1) that a search seeded with `seed` tries.
    static Vec3 Candidate(uint64_t seed, int k) {
        Random::Seed(seed);
        Vec3 p;
        for (int n = 0; n < k; ++n) {
            p.x = Random::Range(-3.4f, 3.4f);
            p.z = Random::Range(-4.4f, 4.4f);
        }
        p.y = kTop;
        return p;
    }
};

// With every candidate near a placed magnet the computer rejects exactly `difficultyCounterLimit` spots
// and drops on the next one; on an empty board the first one is used. The marker toggles per candidate.
TEST_F(ComputerTest, SpotSearchTriesLimitPlusOneCandidatesOnACrowdedBoard) {
    struct Case {
        const char* name;
        int limit;
        bool crowded;
        int used;  // the candidate the drop goes to
    };
    for (const Case& c : {Case{"easy, crowded", 5, true, 6}, Case{"hard, crowded", 100, true, 101},
                          Case{"easy, empty", 5, false, 1}, Case{"hard, empty", 100, false, 1}}) {
        SCOPED_TRACE(c.name);
        World::Get().LoadScene(World::Get().ActiveSceneIndex());
        Frame();
        GameObject* magnet = ComputerHolds();
        mc().difficultyCounterLimit = c.limit;
        if (c.crowded) {
            // Height alone does not keep a spot clear: this one lies far above the whole board.
            GameObject* blocker = World::Get().CreateObject("Blocker");
            blocker->tag = MagnetGameController::kPlacedMagnetTag;
            blocker->transform()->SetPosition({0, 40, 0});
            MatchSettings::i->distance = 20;
        }
        mc().indicator->SetActive(false);
        Random::Seed(99);
        probe().CheckRaycastAndPlaceMagnet();
        EXPECT_EQ(mc().raycastObject->position(), Candidate(99, c.used));
        EXPECT_TRUE(M(magnet)->isPlaced);
        EXPECT_EQ(mc().difficultyCounter, 0);
        EXPECT_EQ(mc().indicator->activeSelf(), c.used % 2 == 1);
    }
}

// A magnet found placed (or no longer picked) stops the search without a drop; the rejections so far
// carry into the next search.
TEST_F(ComputerTest, SearchStopsWithoutDroppingWhenTheMagnetIsNoLongerHeld) {
    GameObject* magnet = ComputerHolds();
    M(magnet)->isPicked = false;
    mc().difficultyCounter = 3;
    probe().CheckRaycastAndPlaceMagnet();
    EXPECT_FALSE(M(magnet)->isPlaced);
    EXPECT_EQ(mc().difficultyCounter, 3);
    EXPECT_TRUE(probe().isTurn());
}

// The computer's choice of magnet: an empty tray picks nothing (the clock ends the turn) and a single
// slot needs no "not the same index again" draw.
TEST_F(ComputerTest, MagnetChoiceCopesWithAnEmptyTrayAndASingleSlot) {
    GameObject* held = ComputerHolds();
    M(held)->isPicked = false;
    probe().setCurrent(nullptr);
    probe().canSecondPick() = true;
    const auto tray = mc().secondMagnetPlaces;
    GameObject* emptyA = World::Get().CreateObject("EmptySlotA");
    GameObject* emptyB = World::Get().CreateObject("EmptySlotB");
    mc().secondMagnetPlaces = {emptyA, emptyB};
    probe().SelectRandomMagnet();
    EXPECT_EQ(probe().current(), nullptr);
    EXPECT_TRUE(probe().canSecondPick());

    mc().secondMagnetPlaces = {tray[0]};
    probe().randomNoForAI() = 0;
    probe().SelectRandomMagnet();
    ASSERT_NE(probe().current(), nullptr);
    EXPECT_EQ(probe().current()->transform()->parent(), tray[0]->transform());
    EXPECT_TRUE(M(probe().current())->isPicked);
    EXPECT_FALSE(probe().canSecondPick());
}

// A time per turn shorter than the computer's 2.2 s: its turn runs out, it neither picks nor drops,
// and the time-out makes player 1 the winner.
TEST_F(ComputerTest, ComputerOutOfTimeGivesUpItsTurn) {
    StartMatch(Mode::AI, [](MatchSettings& ms) { ms.timeForTurn = 1; });
    ASSERT_TRUE(WaitForTurn(false));
    TurnPickAndDrop(false, {-2.5f, kTop, -3.5f});
    ASSERT_TRUE(WaitForTurn(true, 2));
    const Vec3 rest = mc().Hand2->transform()->position();
    RunSeconds(4);
    EXPECT_EQ(mc().outOfTimeText->text, "AI RAN OUT OF TIME");
    EXPECT_TRUE(probe().canSecondPick()) << "no pick after the time ran out";
    for (const auto& m : mc().tempMagnets) {
        if (m->name != "player 2") continue;
        EXPECT_FALSE(M(m.get())->isPicked || M(m.get())->isPlaced);
    }
    EXPECT_EQ(mc().numberOfMagnets1, 3);
    EXPECT_EQ(mc().Hand2->transform()->position(), rest);
    EXPECT_TRUE(matchResult().winFromAI);
    EXPECT_EQ(matchResult().completionImage->sprite.name, matchResult().winImage.name);
}

// Overlapping endings: the first to begin decides, a later one does nothing; a waiting take-back still
// returns its magnets but hands no turn over, and the computer does nothing more.
class GuardedEndingsTest : public MatchScene {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        Load();
        EventLog::Clear();
    }
    // Lets every pending ending run out: play stays closed, no turn clock runs, nothing reloads.
    void SettleWithPlayClosed() {
        RunSeconds(0.5);
        const float clock = probe().timeLeft();
        RunSeconds(2.5);
        EXPECT_EQ(CountEvents("reload"), 0u);
        EXPECT_FALSE(mc().canPlay);
        EXPECT_EQ(probe().timeLeft(), clock);
    }
};

TEST_F(GuardedEndingsTest, CountdownReachingZeroDuringTheOutOfTimePopUp) {
    StartMatch(Mode::OfflineTwoPlayer, [](MatchSettings& ms) { ms.timeForTurn = 1; });
    ASSERT_TRUE(WaitForTurn(false));
    ASSERT_TRUE(RunUntil([&] { return probe().matchDecided(); }, 2));  // the time-out
    countdown()->currentTime = 0.3f;  // equal trays: this ending alone would call a draw
    ASSERT_TRUE(RunUntil([&] { return !countdown()->startTime; }, 1));
    SettleWithPlayClosed();
    EXPECT_EQ(matchResult().winnerText->text, "BO");
    EXPECT_EQ(ScaleX(matchResult().draw), 0.0f);
    EXPECT_EQ(CountEvents("sound", "clip", "lost"), 0u);
    EXPECT_EQ(CountEvents("particle", "object", "/ConfettiFx"), 1u) << "one result, shown once";
}

TEST_F(GuardedEndingsTest, CountdownReachingZeroDuringAWaitingTakeBack) {
    StartMatch(Mode::OfflineTwoPlayer, nullptr);
    ASSERT_TRUE(WaitForTurn(false));
    TurnPickAndDrop(false, {-2.0f, kTop, -2.0f});
    countdown()->currentTime = 0.2f;
    ASSERT_TRUE(RunUntil([&] { return probe().matchDecided(); }, 1));
    RunSeconds(1);  // the take-back has woken
    EXPECT_FALSE(mc().moveBack);
    EXPECT_FALSE(probe().isSecondPlayer()) << "no turn after the ending";
    EXPECT_EQ(ScaleX(mc().player2), 0.0f);
    SettleWithPlayClosed();
    EXPECT_EQ(matchResult().winnerText->text, "ADA") << "2 left against 3";
    EXPECT_EQ(CountEvents("particle", "object", "/ConfettiFx"), 1u);
}

TEST_F(GuardedEndingsTest, CountdownReachingZeroDuringTheComputersTurn) {
    StartMatch(Mode::AI, nullptr);
    ASSERT_TRUE(WaitForTurn(false));
    TurnPickAndDrop(false, {-2.5f, kTop, -3.5f});
    ASSERT_TRUE(WaitForTurn(true, 2));
    const Vec3 rest = mc().Hand2->transform()->position();
    countdown()->currentTime = 0.2f;  // ends while the computer waits before its pick
    SettleWithPlayClosed();
    EXPECT_TRUE(probe().canSecondPick()) << "the computer picked nothing";
    EXPECT_EQ(mc().Hand2->transform()->position(), rest);
    EXPECT_EQ(mc().numberOfMagnets1, 3);
    EXPECT_TRUE(matchResult().winFromAI) << "2 left against 3";
}

}  // namespace
}  // namespace orb::test
