// Magnets that snap together are taken back one second later into the tray of the player who placed last.
#include "support/GameScene.h"
#include "platform/Engine.h"
#include "platform/ui/Text.h"

namespace orb::test {
namespace {

// Plays a level up to the point where magnets lie on the board, lets a contact happen, then steps
// frames past the one-second wait and checks what came back. Contacts come either from the magnets
// really pulling together or from Collide, which lets a test choose the moment. A magnet's return
// shows in several places that have to agree: its parent slot, tag and body, the placed count, the
// player's remaining count, the collision list and the moveBack flag. Order matters throughout:
// load, start a mode, pick and drop, report the contact, then advance time.
constexpr float kSurface = -0.35f;

class TakeBackTest : public GameScene {
protected:
    void SetUp() override {
        GameScene::SetUp();
        LoadForPlay();
    }
    // Membership is decided by parent, not by position, so a magnet still flying towards its slot
    // already counts as being in the tray. Arrival is checked separately through a local position
    // near zero.
    bool InTray(GameObject* g, const std::vector<Ref<GameObject>>& slots) {
        for (const auto& s : slots)
            if (g->transform()->parent() == s->transform()) return true;
        return false;
    }
    // Reports a contact as the collision rule does.
    void Collide(GameObject* g) {
        // The flag and the list entry belong together: the flag marks the magnet as collected, and
        // the call that follows starts its one-second wait.
        M(g)->isCollided = true;
        mc().AddInCollisionList(g);
    }
    // Occupies every free slot of the tray but `keepFree` of them.
    void FillTray(const std::vector<Ref<GameObject>>& slots, int keepFree) {
        int free = 0;
        // The counter advances on empty slots alone, because && skips free++ for an occupied one.
        // With keepFree 1, the first empty slot compares 0 >= 1 and stays open, the second
        // compares 1 >= 1 and gets a filler, as do the later ones.
        for (const auto& s : slots)
            if (s->transform()->childCount() == 0 && free++ >= keepFree)
                World::Get().CreateObject("filler", s->transform());
    }
};

class SoloTakeBackTest : public TakeBackTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        fps_ = GetParam();
        TakeBackTest::SetUp();
    }
};

TEST_P(SoloTakeBackTest, SideBySideMagnetsSnapAndComeBackOneSecondAfterTheContact) {
    StartSolo(4);  // five magnets, distance 1.5
    GameObject* a = SoloMagnet(0);
    GameObject* b = SoloMagnet(1);
    PickByTap(a);
    DropAt({0, kSurface, 0});
    PickByTap(b);
    // One unit from the first magnet, inside the level's distance of 1.5, so the pair attracts
    // without help from the test.
    DropAt({1.0f, kSurface, 0});
    EXPECT_EQ(mc().counter, 2);
    // Five magnets less the two on the board.
    EXPECT_EQ(probe().temp(), 3);

    // They pull each other together until they touch.
    double contactAt = -1;
    // Bounded at three simulated seconds, 90 frames at 30 fps or 432 at 144, so a pair that never
    // meets fails the assertion below instead of hanging. Looking after every frame pins the
    // contact time to the frame that reported it.
    for (int k = 0; k < 3 * fps_ && contactAt < 0; ++k) {
        Frames(1, fps_);
        if (!mc().collidedMagnets.empty()) contactAt = Time::time;
    }
    ASSERT_GE(contactAt, 0) << "the two magnets never touched";
    EXPECT_EQ(mc().collidedMagnets.size(), 2u);
    EXPECT_TRUE(mc().moveBack);

    // Nothing moves back before a full second has passed.
    while (Time::time - contactAt < 1.0 - 1e-6) {
        // Checked before each step, so the last look falls on the final frame short of the second.
        // The 1e-6 in the loop condition keeps a sum of frame times that rounds to just under 1.0
        // from costing an extra frame.
        EXPECT_EQ(a->tag, MagnetGameController::kPlacedMagnetTag);
        EXPECT_EQ(mc().counter, 2);
        Frames(1, fps_);
    }
    // The return may be late by one frame at most: up to about 1.033 s at 30 fps.
    EXPECT_LE(Time::time - contactAt, 1.0 + 1.0 / fps_ + 1e-6);
    for (GameObject* g : {a, b}) {
        SCOPED_TRACE(g->name);
        EXPECT_EQ(g->tag, MagnetGameController::kMagnetTag);
        EXPECT_TRUE(InTray(g, mc().userMagnetPlaces));
        EXPECT_TRUE(Body(g)->isKinematic());
        EXPECT_FALSE(M(g)->enabled());
        EXPECT_FALSE(M(g)->isPlaced || M(g)->isPicked || M(g)->isCollided);
        // The pull distance has to be the level's own again, or the magnet would behave
        // differently when placed a second time.
        EXPECT_FLOAT_EQ(M(g)->magnetProperties.attractDistance, gm().levels[4].attractionPower);
        EXPECT_TRUE(g->GetComponent<Collider>()->enabled());
    }
    EXPECT_EQ(mc().counter, 0);
    EXPECT_EQ(probe().temp(), 5);
    EXPECT_EQ(mc().numberOfMagnetsText->text, "5");
    EXPECT_TRUE(mc().canPlay);
    EXPECT_TRUE(mc().collidedMagnets.empty());
    EXPECT_FALSE(mc().moveBack);
    EXPECT_FALSE(mc().alreadyRunningBack);

    // The second magnet's own take-back finds nothing to do; the flights into the slots end.
    RunSeconds(0.5);
    // Both contacts started a wait, but the first to wake returned both magnets. Counting the pair
    // twice would push the remaining count above 5.
    EXPECT_EQ(mc().counter, 0);
    EXPECT_EQ(probe().temp(), 5);
    // The slot is the parent, so a local position of zero means the magnet sits exactly in it.
    for (GameObject* g : {a, b}) EXPECT_NEAR(g->transform()->localPosition().Length(), 0, 1e-3f);
    // And they can be picked again.
    PickByTap(a);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, SoloTakeBackTest, ::testing::Values(30.0, 60.0, 144.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "fps"; });

TEST_F(TakeBackTest, FirstTakeBackReturnsEverythingCollectedAndReopensInput) {
    StartSolo(6);  // six magnets
    std::vector<GameObject*> placed;
    for (int k = 0; k < 3; ++k) {
        placed.push_back(SoloMagnet(k));
        PickByTap(placed.back());
        DropAt({-2.0f + 2.0f * k, kSurface, 3});
    }
    ASSERT_EQ(mc().counter, 3);
    const double t0 = Time::time;
    // Contacts fall at 0, 0.3 and 0.6 s. The first wait ends at 1.0 s and takes all three,
    // although the last magnet has been in the list for just 0.4 s.
    Collide(placed[0]);
    RunSeconds(0.3);
    Collide(placed[1]);
    RunSeconds(0.3);
    Collide(placed[2]);
    mc().canPlay = false;  // the countdown ran out meanwhile
    while (Time::time - t0 < 1.0 - 1e-6) Frames(1, fps_);
    for (GameObject* g : placed) EXPECT_TRUE(InTray(g, mc().userMagnetPlaces));
    EXPECT_EQ(mc().counter, 0);
    EXPECT_EQ(probe().temp(), 6);
    // The level is not decided, so the return gives input back even though canPlay was cleared
    // during the wait.
    EXPECT_TRUE(mc().canPlay);
    // Those waits end at about 1.3 and 1.6 s, both inside this extra second.
    RunSeconds(1.0);  // the two later take-backs wake and end without effect
    EXPECT_EQ(mc().counter, 0);
    EXPECT_EQ(probe().temp(), 6);
}

TEST_F(TakeBackTest, FullTrayLeavesTheRestOnTheBoardUncountedAndNotCollectedAgain) {
    StartSolo(4);
    GameObject* a = SoloMagnet(0);
    GameObject* b = SoloMagnet(1);
    GameObject* c = SoloMagnet(2);
    PickByTap(a);
    DropAt({-2, kSurface, 0});
    PickByTap(b);
    DropAt({2, kSurface, 0});
    // One slot for two collected magnets: the first in the list gets it, and the second has
    // nowhere to go.
    FillTray(mc().userMagnetPlaces, 1);
    Collide(a);
    Collide(b);
    RunSeconds(1.1);

    EXPECT_TRUE(InTray(a, mc().userMagnetPlaces));
    EXPECT_FALSE(InTray(b, mc().userMagnetPlaces));
    EXPECT_EQ(b->tag, MagnetGameController::kPlacedMagnetTag);
    // The flag stays set although the list is emptied. That is what keeps this magnet from being
    // collected again at the next contact.
    EXPECT_TRUE(M(b)->isCollided);
    EXPECT_FALSE(Body(b)->isKinematic());
    // One of two returned: the placed count drops from 2 to 1, the remaining count rises from 3 to
    // 4.
    EXPECT_EQ(mc().counter, 1);
    EXPECT_EQ(probe().temp(), 4);
    EXPECT_TRUE(mc().collidedMagnets.empty());
    EXPECT_FALSE(mc().moveBack);

    // A later contact with the stranded magnet collects only the newcomer.
    PickByTap(c);
    DropAt(b->transform()->position() + Vec3{0.7f, 0, 0});
    for (int k = 0; k < 120 && mc().collidedMagnets.empty(); ++k) Frames(1, fps_);
    ASSERT_EQ(mc().collidedMagnets.size(), 1u);
    EXPECT_TRUE(mc().collidedMagnets[0] == c);
}

// The take-back wakes while another magnet it holds is still in its placement jump.
TEST_F(TakeBackTest, MagnetStillInItsJumpWaitsForItsOwnTakeBack) {
    StartSolo(4);
    GameObject* a = SoloMagnet(0);
    GameObject* c = SoloMagnet(1);
    PickByTap(a);
    DropAt({-2, kSurface, -2});
    PickByTap(c);
    const double t0 = Time::time;
    Collide(a);  // its take-back wakes at t0 + 1
    while (Time::time - t0 < 0.85) Frames(1, fps_);
    const Vec3 spot{2, kSurface, 2};
    // Placed about 0.85 s after the first contact, so the jump is roughly 0.15 s old when that
    // contact's wait ends.
    probe().PlaceMagnet(c, spot + Vec3{0, 0.05f, 0});
    Frames(2, fps_);
    Collide(c);  // touched something on its way down
    while (Time::time - t0 < 1.0 + 1e-6) Frames(1, fps_);
    // Placed yet still kinematic is the mid-jump state this test depends on.
    ASSERT_TRUE(M(c)->isPlaced && Body(c)->isKinematic()) << "the set-up needs c still in the air";
    EXPECT_TRUE(InTray(a, mc().userMagnetPlaces));
    EXPECT_FALSE(InTray(c, mc().userMagnetPlaces));
    // The skipped magnet stays listed and moveBack stays on, leaving work for the wait that its
    // own contact started.
    EXPECT_EQ(mc().collidedMagnets.size(), 1u);
    EXPECT_TRUE(mc().moveBack);

    // It lands on the board, then its own take-back brings it home and keeps it there.
    RunSeconds(2.5);
    EXPECT_TRUE(InTray(c, mc().userMagnetPlaces));
    EXPECT_TRUE(Body(c)->isKinematic());
    EXPECT_EQ(c->tag, MagnetGameController::kMagnetTag);
    EXPECT_NEAR(c->transform()->localPosition().Length(), 0, 1e-3f);
    EXPECT_EQ(mc().counter, 0);
    EXPECT_EQ(probe().temp(), mc().numberOfMagnets);
    EXPECT_TRUE(mc().collidedMagnets.empty());
    EXPECT_FALSE(mc().moveBack);
}

TEST_F(TakeBackTest, DecidedLevelTakesNothingBack) {
    StartSolo(0);
    GameObject* a = SoloMagnet(0);
    PickByTap(a);
    DropAt({0, kSurface, 0});
    Collide(a);
    // Completion is what blocks the return. A cleared canPlay alone does not, as the test with
    // three collected magnets shows.
    probe().isCompleted() = true;
    mc().canPlay = false;
    RunSeconds(1.5);
    EXPECT_EQ(a->tag, MagnetGameController::kPlacedMagnetTag);
    EXPECT_FALSE(InTray(a, mc().userMagnetPlaces));
    EXPECT_EQ(mc().counter, 1);
    EXPECT_FALSE(mc().canPlay);
}

TEST_F(TakeBackTest, TwoPlayerTakeBackGoesToThePlacerWithItsMark) {
    for (bool decided : {false, true}) {
        SCOPED_TRACE(decided ? "after the match was decided" : "in play");
        // Each pass needs a new scene, since the first leaves moved magnets, changed counts and a
        // passed turn behind.
        ResetEngine();
        LoadForPlay();
        mc().MatchSetting->SetActive(true);
        LeaveMenu();
        gm().modes = GameManager::Mode::OfflineTwoPlayer;
        ASSERT_TRUE(MatchSettings::i);
        MatchSettings::i->distance = 1.25f;
        // A first-player magnet and a second-player magnet lie snapped together on the board.
        GameObject* mine = SoloMagnet(0);
        GameObject* theirs = SoloMagnet(1);
        int k = 0;
        for (auto [g, mark] : {std::pair{mine, MagnetGameController::kPlayer1}, std::pair{theirs, MagnetGameController::kPlayer2}}) {
            g->name = mark;
            g->SetActive(true);
            g->transform()->SetParent(nullptr, true);
            g->transform()->SetPosition({k++ * 3.0f, kSurface, 0});
            g->transform()->SetLocalScale({1, 1, 1});
            g->tag = MagnetGameController::kPlacedMagnetTag;
            Body(g)->SetKinematic(false);
            M(g)->SetEnabled(true);
            // Switched off here so that finding it on afterwards proves the return did it.
            g->GetComponent<Collider>()->SetEnabled(false);
            mc().tempMagnets.push_back(g);
            M(g)->isCollided = true;
            // Filled directly, with moveBack set by hand below, because the wait is started
            // explicitly through StartMoveBack.
            mc().collidedMagnets.push_back(g);
        }
        mc().numberOfMagnets = 2;
        mc().numberOfMagnets1 = 3;
        probe().isFirstPlayer() = true;
        probe().matchDecided() = decided;
        mc().canPlay = !decided;  // an ending stops input
        mc().moveBack = true;
        probe().StartMoveBack(true);
        RunSeconds(1.05);

        for (GameObject* g : {mine, theirs}) {
            // Both magnets take the first player's mark, including the one that began as the
            // second player's: the placer gets everything that snapped.
            EXPECT_EQ(g->name, MagnetGameController::kPlayer1);
            EXPECT_TRUE(InTray(g, mc().userMagnetPlaces));
            EXPECT_TRUE(g->GetComponent<Collider>()->enabled());
            EXPECT_FLOAT_EQ(M(g)->magnetProperties.attractDistance, 1.25f);
        }
        // The placer goes from 2 to 4, while the other player's 3 is untouched.
        EXPECT_EQ(mc().numberOfMagnets, 4);
        EXPECT_EQ(mc().numberOfMagnets1, 3);
        EXPECT_TRUE(mc().collidedMagnets.empty());
        if (decided) {
            EXPECT_TRUE(probe().isFirstPlayer()) << "no turn follows an ending";
            EXPECT_FALSE(probe().isSecondPlayer());
            RunSeconds(0.5);
            EXPECT_FALSE(mc().canPlay) << "nor does input reopen";
        } else {
            EXPECT_TRUE(probe().isSecondPlayer()) << "the turn passes to the second player";
            EXPECT_FALSE(probe().isFirstPlayer());
        }
    }
}

}  // namespace
}  // namespace orb::test
