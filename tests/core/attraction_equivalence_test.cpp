// The grid attraction step against the plain scan it replaces: the same world, run once with each,
// must come out the same to the last bit, step after step.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/AttractionField.h"
#include "game/GameTypes.h"
#include "core/Magnet.h"
#include "platform/GameObject.h"
#include "platform/PlatformTypes.h"
#include "platform/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

using Method = AttractionField::Method;

// A magnet as the game scene builds one (mass, drag, frozen rotation, disc collider).
GameObject* MagnetAt(const std::string& name, Vec3 at, float range, float strength, bool freeRotation = false) {
    GameObject* g = World::Get().CreateObject(name);
    g->transform()->SetPosition(at);
    auto* rb = g->AddComponent<RigidBody>();
    rb->drag = 1;
    rb->angularDrag = 5;
    rb->constraints = freeRotation ? RigidbodyConstraints::None : RigidbodyConstraints::FreezeRotation;
    auto* c = g->AddComponent<CylinderCollider>();
    c->center = {0, 0.12f, 0};
    c->radius = 0.25f;
    c->height = 0.24f;
    g->AddComponent<Magnet>()->magnetProperties = {range, strength};
    return g;
}

GameObject* Ball(const std::string& name, Vec3 at, float mass, Transform* parent = nullptr) {
    GameObject* g = World::Get().CreateObject(name, parent);
    g->transform()->SetPosition(at);
    g->AddComponent<RigidBody>()->mass = mass;
    g->AddComponent<SphereCollider>()->radius = 0.15f;
    return g;
}

void AppendBits(std::vector<uint32_t>& out, std::initializer_list<float> values) {
    for (float v : values) out.push_back(std::bit_cast<uint32_t>(v));
}

void AppendPose(std::vector<uint32_t>& out, const Transform* t) {
    const Vec3 p = t->position();
    const Quat q = t->rotation();
    AppendBits(out, {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
}

class AttractionEquivalence : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        RegisterGameTypes();
    }
    void TearDown() override {
        AttractionField::method = Method::Grid;
        AttractionField::SetVectorBytes(0);
        Physics::SetGravity({0, -9.81f, 0});
        EngineFixture::TearDown();
    }
};

// The vector widths of the grid's pull loop this processor can run: 16 always, 32 and 64 where it has them.
std::vector<int> VectorWidths() {
    std::vector<int> out;
    for (int bytes : {16, 32, 64})
        if (AttractionField::SetVectorBytes(bytes) == bytes) out.push_back(bytes);
    AttractionField::SetVectorBytes(0);
    return out;
}

// One run of the pile: the pose of every body after every frame.
struct PileRun {
    std::vector<std::vector<uint32_t>> frames;
    std::vector<std::string> names;  // body k of a frame's record is names[k]
    int steps = 0;
    int moved = 0;  // magnets that ended more than 0.1 from where they started
};

// 200 magnets heaped in two layers on a board, loose balls, kinematic bodies riding on a moving parent,
// and what a level does between steps: magnets switched on and off, a body teleported by code, a magnet
// copied in, one hidden, one destroyed. Frames of one physics step, then of three.
PileRun RunPile(Method method) {
    AttractionField::method = method;
    World& w = World::Get();
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> jitter(-0.04f, 0.04f);

    GameObject* board = w.CreateObject("Board");
    board->transform()->SetPosition({0, -0.25f, 0});
    board->AddComponent<BoxCollider>()->size = {16, 0.5f, 16};

    std::vector<Ref<GameObject>> bodies;
    // The first magnet sets the grid's cell size; most later ones reach further, some much further.
    bodies.emplace_back(MagnetAt("m0", {0.2f, 0.02f, 0.2f}, 0.6f, 10));
    for (int k = 1; k < 200; ++k) {
        const int layer = k / 100, i = k % 100;
        const float spacing = 0.62f, shift = layer * spacing / 2;
        const Vec3 at{(i % 10 - 4.5f) * spacing + shift + jitter(rng), 0.02f + layer * 0.3f,
                      (i / 10 - 4.5f) * spacing + shift + jitter(rng)};
        const float range = k % 10 == 0 ? 2.5f : (k % 17 == 0 ? 0.0f : 1.0f);
        bodies.emplace_back(MagnetAt("m" + std::to_string(k), at, range, 5 + (k % 7) * 1.5f, k % 7 == 0));
    }
    for (int k = 0; k < 12; ++k)
        bodies.emplace_back(Ball("ball" + std::to_string(k), {-3.5f + k * 0.6f, 0.6f, 3.6f + jitter(rng)}, 0.5f + k * 0.1f));
    // Kinematic bodies in a tray that slides across the pile: their positions come through the parent.
    GameObject* tray = w.CreateObject("Tray");
    tray->transform()->SetPosition({-4, 0.3f, -1});
    for (int k = 0; k < 6; ++k) {
        GameObject* slot = Ball("slot" + std::to_string(k), {-4.0f + k * 0.5f, 0.3f, -1}, 1, tray->transform());
        slot->GetComponent<RigidBody>()->SetKinematic(true);
        bodies.emplace_back(slot);
    }
    // Off until frame 100, as a tray magnet is until it lands.
    GameObject* late = MagnetAt("late", {3.4f, 0.02f, -3.4f}, 1.5f, 12);
    late->GetComponent<Magnet>()->SetEnabled(false);
    bodies.emplace_back(late);

    PileRun run;
    for (auto& b : bodies) run.names.push_back(b->name);
    std::vector<Vec3> start;
    for (int k = 0; k < 200; ++k) start.push_back(bodies[k]->transform()->position());
    Ref<GameObject> copy;

    const double step = Time::fixedDeltaTime;
    for (int frame = 0; frame < 400; ++frame) {
        tray->transform()->SetPosition({-4 + frame * 0.02f, 0.3f, -1 + std::sin(frame * 0.05f)});
        if (frame == 100) late->GetComponent<Magnet>()->SetEnabled(true);
        if (frame == 150) bodies[5]->GetComponent<Magnet>()->SetEnabled(false);
        if (frame == 200) bodies[42]->transform()->SetPosition({0.1f, 0.5f, 0.1f});
        if (frame == 250) copy = Ref<GameObject>(w.Instantiate(bodies[20].get()));
        if (frame == 300) bodies[77]->SetActive(false);
        if (frame == 350) w.Destroy(bodies[99].get());
        const double before = Time::time;
        Engine::Get().Frame(frame < 300 ? step : 3 * step);
        run.steps += static_cast<int>(std::lround((Time::time - before) / step));
        std::vector<uint32_t> rec;
        for (auto& b : bodies) {
            if (b) AppendPose(rec, b->transform());
            else rec.insert(rec.end(), 7, 0xdeadu);
        }
        if (copy) AppendPose(rec, copy->transform());
        run.frames.push_back(std::move(rec));
    }
    for (int k = 0; k < 200; ++k)
        if (bodies[k] && Vec3::Distance(bodies[k]->transform()->position(), start[k]) > 0.1f) ++run.moved;
    return run;
}

TEST_F(AttractionEquivalence, PileOf200MagnetsMatchesThePlainScanPoseForPoseOver600Steps) {
    const PileRun reference = RunPile(Method::Reference);
    ASSERT_EQ(reference.steps, 600);
    // Not a pile at rest: the pull has moved most magnets.
    EXPECT_GT(reference.moved, 100);
    // The narrowest vectors and the widest (the edge cases below try every width).
    std::vector<int> widths{VectorWidths().front()};
    if (VectorWidths().back() != widths[0]) widths.push_back(VectorWidths().back());
    for (int bytes : widths) {
        SCOPED_TRACE(std::to_string(bytes) + "-byte vectors");
        ResetEngine();
        AttractionField::SetVectorBytes(bytes);
        const PileRun grid = RunPile(Method::Grid);
        ASSERT_EQ(grid.steps, reference.steps);
        ASSERT_EQ(grid.frames.size(), reference.frames.size());
        for (size_t f = 0; f < reference.frames.size(); ++f) {
            const auto& a = reference.frames[f];
            const auto& b = grid.frames[f];
            ASSERT_EQ(a.size(), b.size()) << "frame " << f;
            for (size_t k = 0; k < a.size(); ++k) {
                if (a[k] == b[k]) continue;
                const size_t body = k / 7;
                const std::string name = body < reference.names.size() ? reference.names[body] : "the copy";
                FAIL() << "frame " << f << ": " << name << " pose component " << k % 7 << " differs: "
                       << std::bit_cast<float>(a[k]) << " (reference) vs " << std::bit_cast<float>(b[k]) << " (grid)";
            }
        }
    }
}

// One step without gravity around magnets whose ranges sit awkwardly against the grid: bodies just
// inside and just outside the range along each axis and on the diagonal, ranges far wider than a cell,
// ranges that pull nothing, and an unlimited one. Every body's velocity after the step is compared to
// the bit.
TEST_F(AttractionEquivalence, BodiesOnRangeAndCellEdgesGetTheSameForcesAsThePlainScan) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float firstRange;  // the first magnet's range sets the cell size
        std::vector<float> otherRanges;
    };
    const Case cases[] = {
        {"cells as wide as the range", 1.0f, {1.0f, 3.7f}},
        {"cells much narrower than later ranges", 0.001f, {1.0f, 2.3f, 6.0f}},
        {"cells wider than the board", 50.0f, {1.0f, 0.3f}},
        {"ranges that pull nothing, then an unlimited one", 1.0f, {0.0f, -1.0f, nan, inf}},
    };
    const Vec3 dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0.6f, 0, 0.8f}, {-0.8f, 0, 0.6f}, {0, 1, 0}};
    auto run = [&](const Case& c, Method method) {
        ResetEngine();
        AttractionField::method = method;
        Physics::SetGravity({0, 0, 0});
        std::vector<Ref<GameObject>> all;
        std::vector<Vec3> centres{{0, 0, 0}};
        all.emplace_back(MagnetAt("first", centres[0], c.firstRange, 10));
        for (size_t k = 0; k < c.otherRanges.size(); ++k) {
            centres.push_back({1.7f * float(k + 1), 0, -0.9f * float(k + 1)});
            all.emplace_back(MagnetAt("other" + std::to_string(k), centres.back(), c.otherRanges[k], 7));
        }
        // Probes at the edges of each magnet's range (the unusable ones are measured against 1).
        for (size_t m = 0; m < centres.size(); ++m) {
            const float r = m == 0 ? c.firstRange : c.otherRanges[m - 1];
            const float edge = std::isfinite(r) && r > 0 ? r : 1.0f;
            for (float d : {0.5f * edge, std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 2 * edge)})
                for (Vec3 u : dirs) {
                    GameObject* p = Ball("probe", centres[m] + u * d, 1);
                    p->GetComponent<RigidBody>()->useGravity = false;
                    all.emplace_back(p);
                }
        }
        Engine::Get().Frame(Time::fixedDeltaTime);
        std::vector<uint32_t> out;
        int pulled = 0;
        for (auto& g : all) {
            const Vec3 v = g->GetComponent<RigidBody>()->velocity();
            if (v != Vec3{}) ++pulled;
            AppendBits(out, {v.x, v.y, v.z});
        }
        return std::pair{out, pulled};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [reference, pulledByReference] = run(c, Method::Reference);
        EXPECT_GT(pulledByReference, 0);
        for (int bytes : VectorWidths()) {
            SCOPED_TRACE(std::to_string(bytes) + "-byte vectors");
            AttractionField::SetVectorBytes(bytes);
            const auto [grid, pulledByGrid] = run(c, Method::Grid);
            EXPECT_EQ(pulledByGrid, pulledByReference);
            EXPECT_EQ(grid, reference);
        }
    }
}

// The grid keeps a step's sums itself and hands them over at the end of the pulls. Forces queued
// before the step (pulls outside any step) must still come first in each body's sum, as they do when
// every pull adds to the body at once: a float sum depends on its order. Bodies taken out of the world
// before the sums are handed over get nothing, and nothing is written where they were.
TEST_F(AttractionEquivalence, ForcesQueuedBeforeAStepStayFirstInEachSum) {
    auto run = [](Method method) {
        ResetEngine();
        AttractionField::method = method;
        Physics::SetGravity({0, 0, 0});
        std::vector<GameObject*> all;
        // Unrelated strengths and places, so that the order of a sum shows in its last bits.
        for (int k = 0; k < 8; ++k)
            all.push_back(MagnetAt("m" + std::to_string(k), {0.37f * k - 1.3f, 0, 0.23f * (k % 3) - 0.2f}, 2.5f, 3.1f + 1.37f * k));
        for (int k = 0; k < 40; ++k) {
            GameObject* p = Ball("probe" + std::to_string(k), {0.11f * k - 2.1f, 0.05f * (k % 4), 0.9f - 0.07f * k}, 1);
            p->GetComponent<RigidBody>()->useGravity = false;
            all.push_back(p);
        }
        Engine::Get().Frame(Time::fixedDeltaTime);  // everything started and in the physics world
        for (int k = 0; k < 8; k += 2) all[k]->GetComponent<Magnet>()->Attract();
        Engine::Get().Frame(Time::fixedDeltaTime);
        std::vector<uint32_t> out;
        for (GameObject* g : all) {
            const Vec3 v = g->GetComponent<RigidBody>()->velocity();
            AppendBits(out, {v.x, v.y, v.z});
        }
        return out;
    };
    const std::vector<uint32_t> reference = run(Method::Reference);
    EXPECT_EQ(run(Method::Grid), reference);

    // A step's pulls, then the world emptied before the step ends.
    ResetEngine();
    Physics::SetGravity({0, 0, 0});
    GameObject* magnet = MagnetAt("magnet", {0, 0, 0}, 1.0f, 10);
    Ball("probe", {0, 0, 0.5f}, 1)->GetComponent<RigidBody>()->useGravity = false;
    Engine::Get().Frame(Time::fixedDeltaTime);
    Time::inFixedStep = true;
    magnet->GetComponent<Magnet>()->Attract();
    Time::inFixedStep = false;
    World::Get().Clear();
    AttractionField::Get().Invalidate();  // under ASan, a write to a destroyed body fails here
    RigidBody* fresh = Ball("fresh", {0, 0, 0.5f}, 1)->GetComponent<RigidBody>();
    fresh->useGravity = false;
    Engine::Get().Frame(Time::fixedDeltaTime);
    EXPECT_EQ(fresh->velocity(), Vec3{});
}

// Other code may queue a force on a body between two magnets' pulls in one step (a component's
// FixedUpdate between theirs); the snapshot's sums are handed over after it, and must not write over it.
TEST_F(AttractionEquivalence, AForceQueuedBetweenTwoPullsIsKept) {
    std::vector<Vec3> speeds;
    for (Method method : {Method::Reference, Method::Grid}) {
        SCOPED_TRACE(method == Method::Grid ? "grid" : "reference");
        ResetEngine();
        AttractionField::method = method;
        Physics::SetGravity({0, 0, 0});
        GameObject* a = MagnetAt("a", {-0.5f, 0, 0}, 2.0f, 3);
        GameObject* b = MagnetAt("b", {0.5f, 0, 0}, 2.0f, 7);
        RigidBody* probe = Ball("probe", {0, 0, 0.4f}, 1)->GetComponent<RigidBody>();
        probe->useGravity = false;
        Engine::Get().Frame(Time::fixedDeltaTime);  // everything started and in the physics world
        Time::inFixedStep = true;
        a->GetComponent<Magnet>()->Attract();
        probe->AddForce({0, 5, 0});
        b->GetComponent<Magnet>()->Attract();
        Time::inFixedStep = false;
        Engine::Get().Frame(Time::fixedDeltaTime);
        speeds.push_back(probe->velocity());
        EXPECT_GT(probe->velocity().y, 4.0f * Time::fixedDeltaTime) << "the 5 N upwards was lost";
    }
    // The same forces, summed in another order: equal to a float's rounding.
    EXPECT_LT(Vec3::Distance(speeds[0], speeds[1]), 1e-6f);
}

// The snapshot lives for one physics step: a body that leaves or enters the range between two steps
// of one frame is pulled from where it is then, and a pull outside any step sees the world as it is.
TEST_F(AttractionEquivalence, SnapshotIsRetakenEveryStepAndOutsideSteps) {
    const float dt = Time::fixedDeltaTime, pull = 10 * dt;  // speed one step of pull gives a unit mass
    for (Method method : {Method::Reference, Method::Grid}) {
        SCOPED_TRACE(method == Method::Grid ? "grid" : "reference");
        ResetEngine();
        AttractionField::method = method;
        Physics::SetGravity({0, 0, 0});
        GameObject* magnet = MagnetAt("magnet", {0, 0, 0}, 1.0f, 10);
        auto probe = [](const char* name, Vec3 at, Vec3 v) {
            RigidBody* rb = Ball(name, at, 1)->GetComponent<RigidBody>();
            rb->useGravity = false;
            rb->SetVelocity(v);
            return rb;
        };
        RigidBody* leaving = probe("leaving", {0.95f, 0, 0}, {10, 0, 0});    // out of range after step 1
        RigidBody* arriving = probe("arriving", {-1.1f, 0, 0}, {10, 0, 0});  // in range from step 2
        Engine::Get().Frame(3 * dt);
        EXPECT_NEAR(leaving->velocity().x, 10 - pull, 1e-4f);
        EXPECT_NEAR(arriving->velocity().x, 10 + 2 * pull, 1e-4f);

        ResetEngine();
        magnet = MagnetAt("magnet", {0, 0, 0}, 1.0f, 10);
        magnet->GetComponent<Magnet>()->SetEnabled(false);
        RigidBody* still = probe("still", {0, 0, 0.5f}, {});
        Engine::Get().Frame(dt);  // everything started and in the physics world
        magnet->GetComponent<Magnet>()->Attract();
        still->transform()->SetPosition({0, 0, 3});
        magnet->GetComponent<Magnet>()->Attract();  // out of range now: adds nothing
        Engine::Get().Frame(dt);
        EXPECT_NEAR(still->velocity().z, -pull, 1e-4f) << "one pull queued, by the first call";
    }
}

}  // namespace
}  // namespace orb::test
