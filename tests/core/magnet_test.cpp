// Magnets: the attraction step, where their parameters come from, and the collision rule.
#include <set>

#include "support/GameScene.h"
#include "game/GameTypes.h"
#include "platform/Engine.h"
#include "platform/PlatformTypes.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/physics/Physics.h"

namespace orb::test {
namespace {

// A bare world: bodies without colliders (nothing pushes them apart), no gravity.
class AttractionTest : public EngineFixture {
protected:
    // Gravity is zeroed on top of useGravity being off in Body, so a speed read after a step comes
    // from attraction alone. The setting goes through a static call and outlives the fixture
    // object, which is why TearDown puts it back.
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        RegisterGameTypes();
        Physics::SetGravity({0, 0, 0});
    }
    // Writes back the fixed value {0, -9.81, 0} rather than one saved in SetUp, so a later test in
    // the same process does not inherit zero gravity.
    void TearDown() override {
        EngineFixture::TearDown();
        Physics::SetGravity({0, -9.81f, 0});
    }
    // Gives the object a RigidBody and no collider, so bodies can overlap or coincide without
    // contact forces entering the measured velocity. The range and strength arguments matter for a
    // magnet; with magnet false they are ignored.
    static GameObject* Body(const char* name, Vec3 at, bool magnet, float range = 1.5f, float strength = 10) {
        GameObject* g = World::Get().CreateObject(name);
        g->transform()->SetPosition(at);
        auto* rb = g->AddComponent<RigidBody>();
        rb->useGravity = false;
        rb->angularDrag = 0;
        if (magnet) {
            auto* m = g->AddComponent<Magnet>();
            // The order is distance first, strength second; swapping them would still compile.
            m->magnetProperties = {range, strength};
        }
        return g;
    }
};

// Expected speed is strength * step for 0.999 of the range and for 0.5 units alike, so the pull
// does not weaken with distance: it is full or absent.
TEST_F(AttractionTest, FullForceStrictlyInsideTheRangeNoneAtItOrWhenCoincident) {
    const float range = 1.5f, strength = 10, step = Time::fixedDeltaTime;
    struct Case {
        const char* what;
        Vec3 offset;
        float expectedSpeed;  // after one physics step, towards the magnet
    };
    // The diagonal offset {0.3, 0.4, 0} has length 0.5. The last two rows cover offsets too short
    // to give a usable direction, where the expected pull is zero.
    const Case cases[] = {
        {"exactly at the distance", {range, 0, 0}, 0},
        {"0.999 of the distance", {0.999f * range, 0, 0}, strength * step},
        {"close by, diagonal", {0.3f, 0.4f, 0}, strength * step},
        {"coincident", {0, 0, 0}, 0},
        {"within 0.00001", {0.000005f, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset engine, so the magnet of the case before cannot add its
        // own pull to the new probe.
        ResetEngine();
        GameObject* magnet = Body("magnet", {1, 2, 3}, true, range, strength);
        GameObject* probe = Body("probe", Vec3{1, 2, 3} + c.offset, false);
        Engine::Get().Frame(step);  // exactly one physics step
        Vec3 v = probe->GetComponent<RigidBody>()->velocity();
        // Normalising a zero offset would divide 0 by 0; this check names that failure directly in
        // the coincident case.
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
        EXPECT_NEAR(v.Length(), c.expectedSpeed, 1e-3f);
        // The direction is checked where a speed is expected, since a zero velocity has none. For
        // the offset {0.3, 0.4, 0} the wanted direction is {-0.6, -0.8, 0}, and a dot product near
        // 1 confirms it.
        if (c.expectedSpeed > 0) {
            Vec3 towards = (Vec3{} - c.offset).Normalized();
            EXPECT_NEAR(Vec3::Dot(v.Normalized(), towards), 1.0f, 1e-4f) << "pulled straight at the magnet";
        }
        EXPECT_NEAR(magnet->GetComponent<RigidBody>()->velocity().Length(), 0, 1e-6f) << "a lone magnet never pulls itself";
    }
}

// The held body is 1 unit from a and about 1.41 from b, inside the default range of 1.5 of both,
// so being kinematic is what keeps it in place.
TEST_F(AttractionTest, TwoMagnetsPullEachOtherAndKinematicBodiesStay) {
    const float step = Time::fixedDeltaTime;
    GameObject* a = Body("a", {0, 0, 0}, true);
    GameObject* b = Body("b", {1, 0, 0}, true);
    GameObject* held = Body("held", {0, 0, 1}, false);
    held->GetComponent<RigidBody>()->SetKinematic(true);
    Engine::Get().Frame(step);
    EXPECT_NEAR(a->GetComponent<RigidBody>()->velocity().x, 10 * step, 1e-3f);
    EXPECT_NEAR(b->GetComponent<RigidBody>()->velocity().x, -10 * step, 1e-3f);
    EXPECT_EQ(held->transform()->position(), (Vec3{0, 0, 1}));

    // Switched off (as in a tray), a magnet stops pulling but is still pulled.
    a->GetComponent<Magnet>()->SetEnabled(false);
    // Both velocities go back to zero so the next reading holds one step of pull; otherwise a
    // would show about 20 * step instead of 10 * step.
    a->GetComponent<RigidBody>()->SetVelocity({});
    b->GetComponent<RigidBody>()->SetVelocity({});
    Engine::Get().Frame(step);
    EXPECT_NEAR(a->GetComponent<RigidBody>()->velocity().x, 10 * step, 1e-3f);
    EXPECT_NEAR(b->GetComponent<RigidBody>()->velocity().x, 0, 1e-6f);
}

class MagnetSceneTest : public GameScene {
protected:
    // Lays a magnet on the board as a landed placement leaves it.
    GameObject* OnBoard(int k, Vec3 at) {
        GameObject* g = SoloMagnet(k);
        g->SetActive(true);
        g->transform()->SetParent(nullptr, true);
        g->transform()->SetPosition(at);
        g->transform()->SetLocalScale({1, 1, 1});
        // Tag, isPlaced, a body that is not kinematic and an enabled Magnet together are the state
        // that PickDropAndLandingFollowTheirTimeline finds after a real landing. Leaving one out
        // would test a magnet the game does not produce.
        g->tag = MagnetGameController::kPlacedMagnetTag;
        M(g)->isPlaced = true;
        Body(g)->SetKinematic(false);
        M(g)->SetEnabled(true);
        return g;
    }
    void SetUp() override {
        GameScene::SetUp();
        LoadForPlay();
        LeaveMenu();
        gm().modes = GameManager::Mode::OfflineTwoPlayer;  // collect without starting take-backs
        // Cleared last, so events logged while loading and leaving the menu do not enter the
        // counts.
        EventLog::Clear();
    }
    // Height of the board's top, and also the height of a resting magnet's transform.
    static constexpr float kSurface = -0.35f;
};

TEST_F(MagnetSceneTest, ParametersComeFromTheModeWhenTheMagnetFirstRuns) {
    MatchSettings* ms = nullptr;
    mc().MatchSetting->SetActive(true);  // the mode selection shows the screen, which registers it
    ms = MatchSettings::i.get();
    ASSERT_NE(ms, nullptr);
    // These differ from the magnet's own 3.5 and 42 set below, so each expectation shows which
    // source was read.
    ms->distance = 1.25f;
    ms->strength = 7;
    const GameManager::Levels& lv = gm().levels.at(4);
    struct Case {
        GameManager::Mode mode;
        float distance, strength;
    };
    const Case cases[] = {{GameManager::Mode::Solo, lv.attractionPower, lv.magnetStregth},
                          {GameManager::Mode::OfflineTwoPlayer, 1.25f, 7},
                          {GameManager::Mode::AI, 1.25f, 7},
                          {GameManager::Mode::Multiplayer, 3.5f, 42}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        gm().modes = c.mode;
        // LevelCounter is a zero-based index: 4 selects the same entry as levels.at(4).
        gm().LevelCounter = 4;
        // A new magnet for each mode, because the parameters are taken when a magnet first runs; a
        // reused one would already have had its first run.
        GameObject* g = SoloMagnet(k++);
        M(g)->magnetProperties = {3.5f, 42};
        // Set to true beforehand so that the check after the frame proves the first run clears it.
        M(g)->isPlaced = true;
        g->SetActive(true);
        M(g)->SetEnabled(true);
        Frames(1, fps_);
        EXPECT_FLOAT_EQ(M(g)->magnetProperties.attractDistance, c.distance);
        EXPECT_FLOAT_EQ(M(g)->magnetProperties.magnetStrength, c.strength);
        EXPECT_FALSE(M(g)->isPlaced);
        EXPECT_TRUE(M(g)->rb == Body(g));
    }
}

TEST_F(MagnetSceneTest, TouchingBoardMagnetsAreEachCollectedOnceWithEffectSoundAndPulse) {
    // The middle magnet touches both neighbours in the same step: the latch lets it report once.
    GameObject* left = OnBoard(0, {-0.49f, kSurface, 0});
    // Only this one has two neighbours at 0.49; left and right are 0.98 apart.
    GameObject* middle = OnBoard(1, {0, kSurface, 0});
    GameObject* right = OnBoard(2, {0.49f, kSurface, 0});
    Frames(3, fps_);

    // A multiset keeps duplicates, so a magnet reported twice makes the comparison fail; a plain
    // set would hide it.
    std::multiset<GameObject*> collected;
    for (const auto& r : mc().collidedMagnets) collected.insert(r.get());
    EXPECT_EQ(collected, (std::multiset<GameObject*>{left, middle, right}));
    EXPECT_TRUE(mc().moveBack);
    for (GameObject* g : {left, middle, right}) EXPECT_TRUE(M(g)->isCollided);

    // Three magnets make two contact pairs. One effect per pair would give 2 and one per side of
    // each pair 4, so 3 shows that the count goes by magnet.
    EXPECT_EQ(CountEvents("particle", "object", mc().hitFx->gameObject()->Path()), 3u);
    EXPECT_EQ(CountEvents("haptic", "preset", "SoftImpact"), 3u);
    // Which of the three clips plays and at what pitch is not fixed, so each play event is checked
    // against the allowed set and the range 1 to 1.5. Stop events are skipped.
    size_t sounds = 0;
    for (const Json& e : EventLog::All()) {
        if (e["kind"] != "sound" || e["action"] != "play") continue;
        ++sounds;
        const std::string clip = e["clip"];
        EXPECT_TRUE(clip == "collide1" || clip == "collide2" || clip == "collide3") << clip;
        EXPECT_GE(e["pitch"].get<double>(), 1.0);
        EXPECT_LE(e["pitch"].get<double>(), 1.5);
    }
    EXPECT_EQ(sounds, 3u);
    // The hit effect sits where a contact was: between two magnets, at the board's height band.
    Vec3 fx = mc().hitFx->transform()->position();
    // The outer centres lie at x = -0.49 and 0.49, so a contact between neighbours stays inside
    // 0.5. The height check accepts y from -0.38 to -0.08.
    EXPECT_LT(std::abs(fx.x), 0.5f);
    EXPECT_NEAR(fx.y, kSurface + 0.12f, 0.15f);
}

TEST_F(MagnetSceneTest, SoundSwitchedOffStillCollectsShowsTheEffectAndPulses) {
    gm().isSound = false;
    OnBoard(0, {-0.245f, kSurface, 1});
    OnBoard(1, {0.245f, kSurface, 1});
    Frames(3, fps_);
    EXPECT_EQ(mc().collidedMagnets.size(), 2u);
    EXPECT_EQ(CountEvents("particle"), 2u);
    EXPECT_EQ(CountEvents("haptic", "preset", "SoftImpact"), 2u);
    // Counts by kind alone, so a sound of any clip would fail it, not just a collision clip.
    EXPECT_EQ(CountEvents("sound"), 0u);
}

TEST_F(MagnetSceneTest, OnlyMagnetsLyingOnTheBoardAreCollected) {
    // A magnet flying back into its tray (tag "Magnet", collider on) is hit by a board magnet.
    GameObject* board = OnBoard(0, {0, kSurface, 2});
    GameObject* returning = SoloMagnet(1);
    returning->SetActive(true);
    returning->transform()->SetParent(nullptr, true);
    // At 0.45 this is closer than the 0.49 at which board magnets are collected in the tests
    // above, so distance is not what prevents collection here.
    returning->transform()->SetPosition({0.45f, kSurface, 2});
    returning->transform()->SetLocalScale({1, 1, 1});
    // Guards the premise: OnBoard is not used for this magnet, so it must still carry its tray tag
    // and a kinematic body, or the test would prove nothing about the rule.
    ASSERT_EQ(returning->tag, MagnetGameController::kMagnetTag);
    ASSERT_TRUE(Body(returning)->isKinematic());
    Frames(3, fps_);
    EXPECT_TRUE(mc().collidedMagnets.empty());
    EXPECT_FALSE(M(board)->isCollided);
    EXPECT_FALSE(M(returning)->isCollided);

    // A magnet resting on the board surface alone is not collected either.
    OnBoard(2, {-2, kSurface + 0.3f, -2});
    // A fall of 0.3 units takes about 0.25 s at 9.81, so one second includes the impact and some
    // rest on the surface.
    RunSeconds(1);
    EXPECT_TRUE(mc().collidedMagnets.empty());
}

}  // namespace
}  // namespace orb::test
