#include <cstring>
#include <functional>
#include <fstream>

#include "platform/Mesh.h"
#include "platform/PlatformTypes.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/RigidBody.h"
#include "support/EngineFixture.h"
#include "support/Bytes.h"

namespace orb::test {
namespace {

// Records every collision start it hears.
class CollisionLog : public Component {
    ORB_COMPONENT(CollisionLog)
public:
    struct Entry {
        GameObject* other;
        Collider* collider;
        RigidBody* rigidbody;
        std::vector<ContactPoint> contacts;
    };
    std::vector<Entry> starts;
    std::function<void(const Collision&)> then;
    void OnCollisionEnter(const Collision& c) override {
        starts.push_back({c.gameObject, c.collider, c.rigidbody, c.contacts});
        if (then) then(c);
    }
};
ORB_IMPLEMENT_COMPONENT(CollisionLog, Component)
void CollisionLog::Reflect(TypeBuilder<CollisionLog>&) {}

class PhysicsTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Time::fixedDeltaTime = 0.02f;
        Physics::SetGravity({0, -9.81f, 0});
    }
    // One frame of exactly one fixed step.
    static void Steps(int n) { Frames(n, 1.0 / Time::fixedDeltaTime); }

    static GameObject* Box(const std::string& name, Vec3 pos, Vec3 size = {1, 1, 1}) {
        GameObject* g = World::Get().CreateObject(name);
        g->transform()->SetPosition(pos);
        g->AddComponent<BoxCollider>()->size = size;
        return g;
    }
    static GameObject* Sphere(const std::string& name, Vec3 pos, float radius = 0.5f) {
        GameObject* g = World::Get().CreateObject(name);
        g->transform()->SetPosition(pos);
        g->AddComponent<SphereCollider>()->radius = radius;
        return g;
    }
    static RigidBody* Body(GameObject* g, float mass = 1) {
        auto* rb = g->AddComponent<RigidBody>();
        rb->mass = mass;
        return rb;
    }
    // The board as the game has it: a slab whose top is y = 0, built from a box or from a mesh.
    static GameObject* Board(bool mesh) {
        if (!mesh) return Box("Board", {0, -0.25f, 0}, {20, 0.5f, 20});
        MeshLibrary::Register("test_slab", [] {
            Mesh m;
            // Top face only: two triangles far larger than the pieces (Bullet's contacts fail on those
            // unless they are split), wound clockwise seen from above so that the vertex normals, not
            // the winding, must decide which side rays hit.
            m.positions = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
            m.normals.assign(4, Vec3{0, 1, 0});
            m.indices = {0, 1, 2, 0, 2, 3};
            return m;
        });
        GameObject* g = World::Get().CreateObject("Board");
        g->AddComponent<MeshFilter>()->mesh.name = "test_slab";
        g->AddComponent<MeshCollider>();
        return g;
    }
};

// An object with one collider of its default size at z = 5: its near face is at z = 4.5.
template <class T>
GameObject* WithShape() {
    GameObject* g = World::Get().CreateObject("shape");
    g->AddComponent<T>();
    g->transform()->SetPosition({0, 0, 5});
    return g;
}

// A built body keeps its Bullet shape until something it was built from changes; each change here must
// reach the very next ray, with no step in between.
TEST_F(PhysicsTest, ShapeChangesAfterBuildingReachTheNextRay) {
    struct Case {
        const char* what;
        std::function<GameObject*()> make;  // in front of the ray, its near face at z = 4.5
        std::function<void(GameObject*)> change;
        float distance;  // to the near face after the change
    };
    const Case cases[] = {
        {"box size", WithShape<BoxCollider>, [](GameObject* g) { g->GetComponent<BoxCollider>()->size.z = 3; }, 3.5f},
        {"box centre", WithShape<BoxCollider>, [](GameObject* g) { g->GetComponent<BoxCollider>()->center.z = -1; }, 3.5f},
        {"sphere radius", WithShape<SphereCollider>, [](GameObject* g) { g->GetComponent<SphereCollider>()->radius = 1.5f; }, 3.5f},
        {"capsule turned onto the ray", WithShape<CapsuleCollider>,
         [](GameObject* g) { g->GetComponent<CapsuleCollider>()->direction = 2; }, 4.0f},
        {"cylinder radius", WithShape<CylinderCollider>, [](GameObject* g) { g->GetComponent<CylinderCollider>()->radius = 1; },
         4.0f},
        {"a parent's scale",
         [] {
             GameObject* parent = World::Get().CreateObject("p");
             parent->transform()->SetPosition({0, 0, 5});
             GameObject* g = Box("b", {});
             g->transform()->SetParent(parent->transform(), false);
             return g;
         },
         [](GameObject* g) { g->transform()->parent()->SetLocalScale({1, 1, 4}); }, 3.0f},
        {"a second collider added", WithShape<BoxCollider>,
         [](GameObject* g) { g->AddComponent<SphereCollider>()->radius = 2; }, 3.0f},
        {"a collider re-enabled",
         [] {
             GameObject* g = WithShape<BoxCollider>();
             auto* s = g->AddComponent<SphereCollider>();
             s->radius = 2;
             s->SetEnabled(false);
             return g;
         },
         [](GameObject* g) { g->GetComponent<SphereCollider>()->SetEnabled(true); }, 3.0f},
    };
    // Bullet's convex ray casts stop within a few thousandths; the changes are half a unit or more.
    constexpr float kTol = 3e-3f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* g = c.make();
        const Ray ray{{0, 0, 0}, {0, 0, 1}};
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(ray, hit));
        EXPECT_NEAR(hit.distance, 4.5f, kTol);
        c.change(g);
        ASSERT_TRUE(Physics::Raycast(ray, hit));
        EXPECT_EQ(hit.gameObject, g);
        EXPECT_NEAR(hit.distance, c.distance, kTol);
        // Nothing changed since: the same answer from the kept shape.
        ASSERT_TRUE(Physics::Raycast(ray, hit));
        EXPECT_NEAR(hit.distance, c.distance, kTol);
        (g->transform()->parent() ? g->transform()->parent()->gameObject() : g)->SetActive(false);  // out of the next case's way
    }

    // A mesh collider follows its filter to another mesh.
    MeshLibrary::Register("test_slab_low", [] {
        Mesh m;
        m.positions = {{-10, -1, -10}, {10, -1, -10}, {10, -1, 10}, {-10, -1, 10}};
        m.normals.assign(4, Vec3{0, 1, 0});
        m.indices = {0, 1, 2, 0, 2, 3};
        return m;
    });
    GameObject* board = Board(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{1, 2, 1}, {0, -1, 0}}, hit));
    EXPECT_NEAR(hit.distance, 2, 1e-5f);
    board->GetComponent<MeshFilter>()->mesh.name = "test_slab_low";
    ASSERT_TRUE(Physics::Raycast(Ray{{1, 2, 1}, {0, -1, 0}}, hit));
    EXPECT_NEAR(hit.distance, 3, 1e-5f);
}

// Static mesh shapes are kept across scene loads; a body may take a kept one only when its mesh's
// data and its scale are the very same, whatever the mesh is called or wherever it lives.
TEST_F(PhysicsTest, KeptMeshShapesServeOnlyTheSameMeshAtTheSameScale) {
    auto slab = [](float y) {
        return [y] {
            Mesh m;
            m.positions = {{-10, y, -10}, {10, y, -10}, {10, y, 10}, {-10, y, 10}};
            m.normals.assign(4, Vec3{0, 1, 0});
            m.indices = {0, 1, 2, 0, 2, 3};
            return m;
        };
    };
    auto board = [](const char* mesh, Vec3 pos, Vec3 scale) {
        GameObject* g = World::Get().CreateObject(mesh);
        g->transform()->SetPosition(pos);
        g->transform()->SetLocalScale(scale);
        g->AddComponent<MeshFilter>()->mesh.name = mesh;
        g->AddComponent<MeshCollider>();
        return g;
    };
    auto depth = [](float x) {
        RaycastHit hit;
        EXPECT_TRUE(Physics::Raycast(Ray{{x, 5, 0}, {0, -1, 0}}, hit));
        return hit.distance;
    };
    MeshLibrary::Register("test_share_a", slab(-1));
    MeshLibrary::Register("test_share_b", slab(-1));  // the same data under another name
    board("test_share_a", {-30, 0, 0}, {1, 1, 1});
    board("test_share_a", {0, 0, 0}, {1, 2, 1});
    board("test_share_b", {30, 0, 0}, {1, 1, 1});
    EXPECT_NEAR(depth(-30), 6, 1e-5f);
    EXPECT_NEAR(depth(0), 7, 1e-5f) << "scaled: its own shape";
    EXPECT_NEAR(depth(30), 6, 1e-5f);

    // A later load with the mesh's data changed under the same name builds anew.
    ResetEngine();
    MeshLibrary::Register("test_share_a", slab(-3));
    board("test_share_a", {0, 0, 0}, {1, 1, 1});
    EXPECT_NEAR(depth(0), 8, 1e-5f);
}

TEST_F(PhysicsTest, RayHitsNearestAndSkipsIgnoredDisabledAndInactive) {
    GameObject* near = Box("near", {0, 0, 3});
    GameObject* mid = Sphere("mid", {0, 0, 6});
    GameObject* far = Box("far", {0, 0, 9});
    GameObject* side = Box("side", {3, 0, 1});  // off the ray
    (void)side;
    const Ray ray{{0, 0, 0}, {0, 0, 2}};  // not unit on purpose

    struct Case {
        const char* what;
        std::function<void()> change;
        GameObject* expect;
        float distance;
    };
    const Case cases[] = {
        {"nearest of several", [] {}, near, 2.5f},
        {"Ignore Raycast layer skipped", [&] { near->layer = Physics::IgnoreRaycastLayer; }, mid, 5.5f},
        {"disabled collider skipped", [&] { mid->GetComponent<SphereCollider>()->SetEnabled(false); }, far, 8.5f},
        {"re-enabled collider is back", [&] { mid->GetComponent<SphereCollider>()->SetEnabled(true); }, mid, 5.5f},
        {"inactive object skipped", [&] { mid->SetActive(false); }, far, 8.5f},
        // Moved this frame, without a step in between: rays see it where it is now.
        {"moved collider found at once", [&] { far->transform()->SetPosition({0, 0, 4}); }, far, 3.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(ray, hit));
        EXPECT_EQ(hit.gameObject, c.expect);
        EXPECT_EQ(hit.collider->gameObject(), c.expect);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.point.z, c.distance, 1e-4f);
        EXPECT_NEAR(hit.normal.z, -1, 1e-4f);
    }

    RaycastHit hit;
    // An explicit mask sees the ignored layer again; a short ray ends before anything.
    ASSERT_TRUE(Physics::Raycast(ray, hit, INFINITY, Physics::AllLayers));
    EXPECT_EQ(hit.gameObject, near);
    EXPECT_FALSE(Physics::Raycast(ray, hit, 2.0f, Physics::AllLayers));
    // A ray that starts inside a collider does not hit that collider, only what lies beyond.
    mid->SetActive(true);
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 4}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.gameObject, mid);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
}

TEST_F(PhysicsTest, RayReportsWhichColliderOfACompoundObjectAndScale) {
    GameObject* g = World::Get().CreateObject("two");
    auto* a = g->AddComponent<BoxCollider>();
    a->center = {0, 0, 0};
    auto* b = g->AddComponent<SphereCollider>();
    b->center = {2, 0, 0};
    b->radius = 0.25f;
    g->transform()->SetLocalScale({2, 2, 2});  // the sphere's centre moves to x = 4, its radius to 0.5
    g->transform()->SetPosition({0, 0, 5});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider, a);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);  // box half size 1 after scaling
    ASSERT_TRUE(Physics::Raycast(Ray{{4, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider, b);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_FALSE(Physics::Raycast(Ray{{4, 0.6f, 0}, {0, 0, 1}}, hit));
}

TEST_F(PhysicsTest, RayDownOntoMeshBoardHitsTopFromAboveOnly) {
    GameObject* board = Board(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{1, 2, 1}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.gameObject, board);
    EXPECT_NEAR(hit.point.y, 0, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-5f);
    EXPECT_FALSE(Physics::Raycast(Ray{{1, -2, 1}, {0, 1, 0}}, hit));  // the top's back face
}

TEST_F(PhysicsTest, ContinuousForceMovesByForceOverMassOverOneStep) {
    const float dt = Time::fixedDeltaTime;
    const Vec3 force{3, 0, -1.5f};
    struct Case {
        float mass;
    };
    for (Case c : {Case{1}, Case{2}}) {
        SCOPED_TRACE(c.mass);
        World::Get().Clear();
        RigidBody* rb = Body(Sphere("b", {0, 5, 0}), c.mass);
        rb->useGravity = false;
        Steps(1);  // settle into the world at rest
        const Vec3 start = rb->transform()->position();

        rb->AddForce(force);  // acts at the next step, for that step only
        EXPECT_EQ(rb->transform()->position(), start);
        Steps(1);
        const Vec3 dv = force * (dt / c.mass);
        Vec3 moved = rb->transform()->position() - start;
        EXPECT_NEAR(rb->velocity().x, dv.x, 1e-6f);
        EXPECT_NEAR(rb->velocity().z, dv.z, 1e-6f);
        EXPECT_NEAR(moved.x, dv.x * dt, 1e-6f);
        EXPECT_NEAR(moved.z, dv.z * dt, 1e-6f);
        EXPECT_EQ(moved.y, 0);

        Steps(1);  // no new force: the velocity is kept, not added again
        EXPECT_NEAR(rb->velocity().x, dv.x, 1e-6f);
        EXPECT_NEAR((rb->transform()->position() - start).x, 2 * dv.x * dt, 1e-6f);
    }
}

TEST_F(PhysicsTest, CollisionStartsOnceWhileRestingAndAgainAfterSeparating) {
    for (bool meshBoard : {false, true}) {
        SCOPED_TRACE(meshBoard ? "mesh board" : "box board");
        World::Get().Clear();
        GameObject* board = Board(meshBoard);
        auto* boardLog = board->AddComponent<CollisionLog>();
        GameObject* piece = Box("piece", {0, 0.8f, 0}, {0.5f, 0.5f, 0.5f});
        RigidBody* rb = Body(piece);
        auto* pieceLog = piece->AddComponent<CollisionLog>();

        Steps(150);  // falls, lands, settles and rests for a while
        ASSERT_EQ(pieceLog->starts.size(), 1u);
        ASSERT_EQ(boardLog->starts.size(), 1u);
        const auto& p = pieceLog->starts[0];
        EXPECT_EQ(p.other, board);
        EXPECT_EQ(p.rigidbody, nullptr);
        EXPECT_EQ(p.collider->gameObject(), board);
        ASSERT_FALSE(p.contacts.empty());
        EXPECT_NEAR(p.contacts[0].point.y, 0, 0.05f);
        EXPECT_GT(p.contacts[0].normal.y, 0.99f);  // from the board towards the piece
        const auto& q = boardLog->starts[0];
        EXPECT_EQ(q.other, piece);
        EXPECT_EQ(q.rigidbody, rb);
        ASSERT_EQ(q.contacts.size(), p.contacts.size());
        EXPECT_LT(q.contacts[0].normal.y, -0.99f);
        EXPECT_NEAR(piece->transform()->position().y, 0.25f, 0.05f);

        // Lifted by code (a teleport) and dropped again: a new start on both.
        piece->transform()->SetPosition({1, 0.8f, 0});
        Steps(4);
        EXPECT_EQ(pieceLog->starts.size(), 1u);
        Steps(100);
        EXPECT_EQ(pieceLog->starts.size(), 2u);
        EXPECT_EQ(boardLog->starts.size(), 2u);
        EXPECT_NEAR(piece->transform()->position().x, 1, 0.05f);
    }
}

TEST_F(PhysicsTest, TouchGapShorterThanSeparationStepsIsNoNewStart) {
    struct Case {
        int stepsOff;
        size_t expectStarts;
    };
    for (Case c : {Case{1, 1}, Case{Physics::kSeparationSteps - 1, 1}, Case{Physics::kSeparationSteps, 2}, Case{10, 2}}) {
        SCOPED_TRACE(c.stepsOff);
        World::Get().Clear();
        Board(false);
        GameObject* piece = Box("piece", {0, 0.25f, 0}, {0.5f, 0.5f, 0.5f});
        RigidBody* rb = Body(piece);
        rb->useGravity = false;  // stays put while it cannot touch anything
        auto* log = piece->AddComponent<CollisionLog>();
        auto* box = piece->GetComponent<BoxCollider>();
        Steps(5);
        ASSERT_EQ(log->starts.size(), 1u);
        box->SetEnabled(false);
        Steps(c.stepsOff);
        box->SetEnabled(true);
        Steps(5);
        EXPECT_EQ(log->starts.size(), c.expectStarts);
    }
}

// Pieces landing in the same step: one start each, in creation order, and a two-box piece (one
// contact manifold per box) gets one start carrying the points under both boxes.
TEST_F(PhysicsTest, StartsInOneStepComeOncePerPairInCreationOrder) {
    GameObject* board = Board(false);
    auto* boardLog = board->AddComponent<CollisionLog>();
    GameObject* wide = Box("wide", {0, 0.3f, 0}, {0.5f, 0.5f, 0.5f});
    wide->GetComponent<BoxCollider>()->center = {-1.5f, 0, 0};
    wide->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    std::vector<GameObject*> pieces{wide};
    for (float z : {3.0f, -3.0f}) pieces.push_back(Box("piece", {0, 0.3f, z}, {0.5f, 0.5f, 0.5f}));
    for (GameObject* g : pieces) {
        RigidBody* rb = Body(g);
        rb->useGravity = false;
        rb->AddForce({0, -50, 0}, ForceMode::VelocityChange);
    }
    auto* wideLog = wide->AddComponent<CollisionLog>();
    Steps(30);
    ASSERT_EQ(boardLog->starts.size(), pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) EXPECT_EQ(boardLog->starts[k].other, pieces[k]) << k;
    ASSERT_EQ(wideLog->starts.size(), 1u);
    bool left = false, right = false;
    for (const ContactPoint& cp : wideLog->starts[0].contacts) {
        left = left || cp.point.x < -1.0f;
        right = right || std::fabs(cp.point.x) < 0.5f;
    }
    EXPECT_TRUE(left && right) << wideLog->starts[0].contacts.size() << " contact points";
}

// A piece held still by friction under the same push every step (a magnet pulled by one too weak to
// drag it) falls asleep and stays asleep; a different push, or an impulse, wakes it.
TEST_F(PhysicsTest, SteadyPushLetsARestingPieceSleepAndAChangeWakesIt) {
    struct Case {
        const char* what;
        std::function<void(RigidBody*)> change;
    };
    for (const Case& c : {Case{"stronger push", [](RigidBody* rb) { rb->AddForce({20, 0, 0}); }},
                          Case{"impulse", [](RigidBody* rb) { rb->AddForce({0.5f, 0, 0}), rb->AddForce({2, 0, 0}, ForceMode::Impulse); }}}) {
        SCOPED_TRACE(c.what);
        World::Get().Clear();
        Board(false);
        GameObject* piece = Box("piece", {0, 0.25f, 0}, {0.5f, 0.5f, 0.5f});
        RigidBody* rb = Body(piece);
        bool asleep = false;
        for (int s = 0; s < 250 && !asleep; ++s) {
            rb->AddForce({0.5f, 0, 0});  // well under friction's hold (0.6 x 9.81 N)
            Steps(1);
            asleep = rb->IsSleeping();
        }
        ASSERT_TRUE(asleep);
        const float x = piece->transform()->position().x;
        for (int s = 0; s < 20; ++s) {
            rb->AddForce({0.5f, 0, 0});
            Steps(1);
        }
        EXPECT_TRUE(rb->IsSleeping());
        c.change(rb);
        Steps(1);
        EXPECT_FALSE(rb->IsSleeping());
        for (int s = 0; s < 10; ++s) {
            c.change(rb);
            Steps(1);
        }
        EXPECT_GT(piece->transform()->position().x, x + 0.05f);
    }
}

TEST_F(PhysicsTest, PulledPieceSlidesFlatAndStraightAcrossTheBoard) {
    for (bool meshBoard : {false, true}) {
        SCOPED_TRACE(meshBoard ? "mesh board" : "box board");
        World::Get().Clear();
        Board(meshBoard);
        // A magnet-like disc, kept upright, dragged along x across many triangle edges.
        GameObject* g = World::Get().CreateObject("disc");
        g->transform()->SetPosition({-5, 0.1f, 0.3f});
        auto* cyl = g->AddComponent<CylinderCollider>();
        cyl->radius = 0.3f;
        cyl->height = 0.2f;
        RigidBody* rb = Body(g);
        rb->constraints = RigidbodyConstraints::FreezeRotation;
        Steps(10);
        float low = 1e9f, high = -1e9f, veer = 0;
        for (int k = 0; k < 75; ++k) {
            rb->AddForce({8, 0, 0});
            Steps(1);
            Vec3 p = g->transform()->position();
            low = std::min(low, p.y);
            high = std::max(high, p.y);
            veer = std::max(veer, std::fabs(p.z - 0.3f));
        }
        EXPECT_GT(g->transform()->position().x, -1.0f);
        EXPECT_GT(low, 0.09f);
        EXPECT_LT(high, 0.11f);
        EXPECT_LT(veer, 0.01f);
    }
}

// Discs 0.2 wide and 0.096 thick, as the game's magnets, upright on a side x side grid 0.24 apart
// from the origin.
std::vector<RigidBody*> DiscGrid(int side) {
    std::vector<RigidBody*> discs;
    for (int k = 0; k < side * side; ++k) {
        GameObject* g = World::Get().CreateObject("disc");
        g->transform()->SetPosition({(k % side) * 0.24f, 0.001f, (k / side) * 0.24f});
        auto* cyl = g->AddComponent<CylinderCollider>();
        cyl->center = {0, 0.048f, 0};
        cyl->radius = 0.1f;
        cyl->height = 0.096f;
        auto* rb = g->AddComponent<RigidBody>();
        rb->drag = 1;
        rb->constraints = RigidbodyConstraints::FreezeRotation;
        discs.push_back(rb);
    }
    return discs;
}

// Each disc pulls every other towards itself with `pull` newtons, as a pile of strong magnets does.
void PullTogether(const std::vector<RigidBody*>& discs, float pull) {
    for (RigidBody* a : discs)
        for (RigidBody* b : discs)
            if (a != b) b->AddForce((a->transform()->position() - b->transform()->position()).Normalized() * pull);
}

// Packed on a thin board and pulled together, hundreds of newtons press the discs together. At whole
// steps Bullet pressed them over each other's rims and down through the board (over a thousand
// disc-steps below its top in each case); none may go below it or leave the pile.
TEST_F(PhysicsTest, PackedDiscsPulledHardStayOnAThinBoard) {
    struct Case {
        int side;
        float pull;  // N, from each disc on each other
    };
    for (const Case& c : {Case{8, 16.0f}, Case{12, 5.0f}}) {
        SCOPED_TRACE(std::to_string(c.side * c.side) + " discs pulled with " + std::to_string(c.pull) + " N each");
        World::Get().Clear();
        Board(true);
        const std::vector<RigidBody*> discs = DiscGrid(c.side);
        const float middle = (c.side - 1) * 0.12f;
        int below = 0, strayed = 0;
        for (int s = 0; s < 100; ++s) {
            PullTogether(discs, c.pull);
            Steps(1);
            for (RigidBody* rb : discs) {
                const Vec3 p = rb->transform()->position();
                below += !(p.y > -0.02f);
                strayed += !(std::fabs(p.x - middle) < 2 && std::fabs(p.z - middle) < 2 && p.y < 1);
            }
        }
        EXPECT_EQ(below, 0) << "disc-steps below the board's top";
        EXPECT_EQ(strayed, 0) << "disc-steps away from the pile";
    }
}

// Once a hard-pulled pile has settled, the solver still leaves some of its discs a speed over Bullet's
// sleeping threshold every step while they stay in place, which by speed alone keeps the whole pile
// awake for good. It must fall asleep as one, stay asleep with every pose unchanged under its steady
// pull, and wake as one when a disc is knocked.
TEST_F(PhysicsTest, HardPulledPileFallsAsleepStaysAsleepAndWakesWhenKnocked) {
    Board(true);
    const std::vector<RigidBody*> discs = DiscGrid(8);
    auto asleep = [&] {
        int n = 0;
        for (RigidBody* rb : discs) n += rb->IsSleeping();
        return n;
    };
    int steps = 0;
    for (; steps < 1000 && asleep() < int(discs.size()); ++steps) {
        PullTogether(discs, 5);
        Steps(1);
    }
    ASSERT_EQ(asleep(), int(discs.size())) << "discs asleep after " << steps * Time::fixedDeltaTime << " s";
    std::vector<Vec3> at;
    for (RigidBody* rb : discs) at.push_back(rb->transform()->position());
    for (int s = 0; s < 250; ++s) {
        PullTogether(discs, 5);
        Steps(1);
    }
    EXPECT_EQ(asleep(), int(discs.size()));
    for (size_t k = 0; k < discs.size(); ++k) EXPECT_EQ(discs[k]->transform()->position(), at[k]) << "disc " << k;
    PullTogether(discs, 5);
    discs[0]->AddForce({0, 0, -1}, ForceMode::Impulse);
    Steps(1);
    EXPECT_EQ(asleep(), 0);
}

// A disc of a jittering pile that code sets moving starts its rest over, however it is set moving:
// launched the step before the pile would have fallen asleep, it must stay awake and move rather than
// sleep with the pile at its next step (a step split in substeps: the next substep).
TEST_F(PhysicsTest, DiscSetMovingByCodeStartsItsRestOver) {
    struct Case {
        const char* what;
        std::function<void(RigidBody*)> launch;
    };
    const Vec3 away{-1.5f, 0, -1.5f};  // u/s, out of the pile's corner
    const Case cases[] = {
        {"a velocity change", [&](RigidBody* rb) { rb->AddForce(away - rb->velocity(), ForceMode::VelocityChange); }},
        {"a velocity set", [&](RigidBody* rb) { rb->SetVelocity(away); }},
    };
    // The steps the pile takes to fall asleep as one.
    auto settle = [](int most, const std::vector<RigidBody*>& discs) {
        int steps = 0;
        for (; steps < most; ++steps) {
            bool all = true;
            for (RigidBody* rb : discs) all = all && rb->IsSleeping();
            if (all) break;
            PullTogether(discs, 5);
            Steps(1);
        }
        return steps;
    };
    World::Get().Clear();
    Board(true);
    const int sleepsAfter = settle(1000, DiscGrid(8));
    ASSERT_LT(sleepsAfter, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Get().Clear();
        Board(true);
        const std::vector<RigidBody*> discs = DiscGrid(8);
        ASSERT_EQ(settle(sleepsAfter - 1, discs), sleepsAfter - 1);
        RigidBody* corner = discs[0];
        ASSERT_FALSE(corner->IsSleeping());
        const Vec3 from = corner->transform()->position();
        c.launch(corner);
        for (int s = 0; s < 4; ++s) {
            PullTogether(discs, 5);
            Steps(1);
            EXPECT_FALSE(corner->IsSleeping()) << "step " << s;
        }
        // Asleep, it would lie exactly where it was launched from (the pile's pull turns it back at once).
        EXPECT_NE(corner->transform()->position(), from);
    }
}

// A piece that slides to a stop is asleep by Bullet's count of slow steps, no sooner: the rest rule
// for jittering piles must not put ordinary pieces to sleep earlier than they always slept.
TEST_F(PhysicsTest, PieceSlidingToAStopSleepsTwoSecondsAfterItSlowed) {
    for (float speed : {0.3f, 1.0f, 3.0f}) {
        SCOPED_TRACE("launched at " + std::to_string(speed) + " u/s");
        World::Get().Clear();
        Board(true);
        RigidBody* rb = DiscGrid(1)[0];
        rb->AddForce({speed, 0, 0}, ForceMode::VelocityChange);
        int lastFast = 0, s = 1;
        for (; s <= 600 && !rb->IsSleeping(); ++s) {
            Steps(1);
            if (rb->velocity().Length() >= 0.1f) lastFast = s;
        }
        ASSERT_TRUE(rb->IsSleeping());
        // Bullet wants it asleep after more than 2 s of slow steps, and sleeps it at the next step.
        EXPECT_EQ(s - 1 - lastFast, 102) << "steps from its last fast step to sleep";
    }
}

// A mesh has no inside: a disc pressed into a thin board past its middle used to be pushed on out
// through the back by the face it was in, as discs at the bottom of a heap were. Such a disc must come
// back out on top, also where the face is split.
TEST_F(PhysicsTest, DiscPressedIntoAThinBoardComesBackOutOnTop) {
    struct Case {
        const char* what;
        Vec3 at;     // the disc's bottom
    };
    const Case cases[] = {
        {"a third of it in the face", {0.3f, -0.032f, 0.3f}},
        {"past its middle", {0.3f, -0.06f, 0.3f}},
        {"all but its rim in", {0.3f, -0.09f, 0.3f}},
        {"where the face is split, past its middle", {1.25f, -0.06f, 1.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Get().Clear();
        Board(true);
        GameObject* g = World::Get().CreateObject("disc");
        g->transform()->SetPosition(c.at);
        auto* cyl = g->AddComponent<CylinderCollider>();
        cyl->center = {0, 0.048f, 0};
        cyl->radius = 0.1f;
        cyl->height = 0.096f;
        Body(g)->constraints = RigidbodyConstraints::FreezeRotation;
        Steps(50);
        EXPECT_NEAR(g->transform()->position().y, 0, 0.01f);
    }
}

TEST_F(PhysicsTest, NoStartsBetweenKinematicAndStatic) {
    Board(false);
    GameObject* k = Box("k", {0, 0.4f, 0});  // overlapping the board
    Body(k)->SetKinematic(true);
    auto* log = k->AddComponent<CollisionLog>();
    Steps(10);
    EXPECT_TRUE(log->starts.empty());
}

TEST_F(PhysicsTest, KinematicBodyIgnoresForcesAndFollowsItsTransform) {
    Board(false);
    GameObject* pusher = Box("pusher", {-3, 0.5f, 0});
    RigidBody* k = Body(pusher);
    k->SetKinematic(true);
    GameObject* target = Box("target", {0, 0.5f, 0});
    Body(target);
    auto* log = target->AddComponent<CollisionLog>();
    Steps(20);
    log->starts.clear();

    k->AddForce({1000, 1000, 0});
    k->AddForce({0, 10, 0}, ForceMode::Impulse);
    Steps(5);
    EXPECT_EQ(pusher->transform()->position(), (Vec3{-3, 0.5f, 0}));
    EXPECT_EQ(k->velocity(), Vec3{});

    // A tween moves it through the dynamic box, which is pushed aside and reports the touch.
    Tweens::Move(pusher->transform(), {1.5f, 0.5f, 0}, 1.0f);
    Steps(60);
    EXPECT_EQ(pusher->transform()->position(), (Vec3{1.5f, 0.5f, 0}));  // physics never overwrites it
    EXPECT_GT(target->transform()->position().x, 2.4f);
    ASSERT_FALSE(log->starts.empty());
    EXPECT_EQ(log->starts[0].other, pusher);
    EXPECT_EQ(log->starts[0].rigidbody, k);

    // Reparented into a moving slot, it keeps its world pose and then follows the slot.
    GameObject* slot = World::Get().CreateObject("slot");
    slot->transform()->SetPosition({5, 3, 0});
    pusher->transform()->SetParent(slot->transform());
    Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{1.5f, 5, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.gameObject, pusher);
    slot->transform()->SetPosition({5, 3, 4});
    Steps(1);
    ASSERT_TRUE(Physics::Raycast(Ray{{1.5f, 5, 4}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.gameObject, pusher);

    // Lifted, let go and made dynamic again, it falls.
    slot->transform()->SetPosition({5, 6, 4});
    pusher->transform()->SetParent(nullptr);
    EXPECT_EQ(pusher->transform()->position().y, 3.5f);
    k->SetKinematic(false);
    Steps(10);
    EXPECT_LT(pusher->transform()->position().y, 3.4f);
}

TEST_F(PhysicsTest, RigidBodyListFollowsActivityInCreationOrder) {
    RigidBody* a = Body(Sphere("a", {0, 0, 0}));
    RigidBody* b = Body(Sphere("b", {2, 0, 0}));
    RigidBody* c = Body(Sphere("c", {4, 0, 0}));
    GameObject* plain = Sphere("static", {6, 0, 0});
    (void)plain;
    using L = std::vector<RigidBody*>;
    EXPECT_EQ(Physics::AllRigidBodies(), (L{a, b, c}));
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Physics::AllRigidBodies(), (L{a, c}));
    b->gameObject()->SetActive(true);  // back in its creation place, not at the end
    EXPECT_EQ(Physics::AllRigidBodies(), (L{a, b, c}));
    World::Get().Destroy(a->gameObject());
    EXPECT_EQ(Physics::AllRigidBodies(), (L{b, c}));
    Steps(1);
    EXPECT_EQ(Physics::AllRigidBodies(), (L{b, c}));
}

TEST_F(PhysicsTest, CallbacksMayDestroyOrHideObjectsAndReloadsLeaveNothingBehind) {
    Board(false);
    // Three pieces land on the board; the first callback hides one piece and destroys another.
    std::vector<GameObject*> pieces;
    for (int k = 0; k < 3; ++k) {
        GameObject* p = Sphere("p" + std::to_string(k), {float(k) * 2, 0.6f, 0});
        Body(p);
        pieces.push_back(p);
    }
    auto* log = pieces[0]->AddComponent<CollisionLog>();
    Ref<GameObject> destroyed = pieces[2];
    log->then = [&](const Collision&) {
        pieces[1]->SetActive(false);
        World::Get().Destroy(pieces[2]);
    };
    Steps(60);
    EXPECT_EQ(log->starts.size(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(Physics::AllRigidBodies().size(), 1u);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(Ray{{2, 5, 0}, {0, -1, 0}}, hit, 4.5f));  // the hidden piece is out of rays

    // Everything goes; the world must hold nothing that points at the old objects.
    World::Get().Clear();
    EXPECT_TRUE(Physics::AllRigidBodies().empty());
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 5, 0}, {0, -1, 0}}, hit));
    Steps(5);
}

TEST_F(PhysicsTest, ReloadRebuildsTheWorldAroundSurvivors) {
    RegisterPlatformTypes();
    TypeRegistry::Add(CollisionLog::StaticType());
    std::string file = ProcessTempFile("physics_reload.json");
    std::ofstream(file) << R"({"settings":{"gravity":[0,-5,0]}, "objects":[
        {"name":"Board","position":[0,-0.25,0],"components":{"BoxCollider":{"size":[20,0.5,20]}}},
        {"name":"Keeper","position":[3,0.3,0],"components":{"BoxCollider":{"size":[0.5,0.5,0.5]},"RigidBody":{},"CollisionLog":{}}},
        {"name":"Piece","position":[0,0.3,0],"components":{"SphereCollider":{},"RigidBody":{"isKinematic":true}}}]})";
    World::Get().SetBuildScenes({file});
    ASSERT_TRUE(World::Get().LoadSceneNow(0));
    EXPECT_EQ(Physics::gravity(), (Vec3{0, -5, 0}));
    GameObject* keeper = World::Get().FindByPath("/Keeper");
    ASSERT_TRUE(keeper);
    auto* log = keeper->GetComponent<CollisionLog>();
    ASSERT_TRUE(World::Get().FindByPath("/Piece")->GetComponent<RigidBody>()->isKinematic());
    Steps(60);
    ASSERT_EQ(log->starts.size(), 1u);
    Ref<GameObject> oldBoard = log->starts[0].other;
    World::Get().DontDestroyOnLoad(keeper);
    keeper->transform()->SetPosition({-3, 0.25f, 0});  // clear of the file's own copy
    Physics::SetGravity({0, -9.81f, 0});

    World::Get().LoadScene(0);
    Steps(1);
    EXPECT_FALSE(oldBoard);
    EXPECT_EQ(Physics::gravity(), (Vec3{0, -5, 0}));
    Steps(60);
    // The survivor rests on the new board, which it touched as a new pair.
    ASSERT_EQ(log->starts.size(), 2u);
    EXPECT_EQ(log->starts[1].other, World::Get().FindByPath("/Board"));
    EXPECT_NEAR(keeper->transform()->position().y, 0.25f, 0.02f);
    auto bodies = Physics::AllRigidBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]->gameObject(), keeper);
}

// Every pose bit of a 30-body pile, after attraction-like forces and a landing.
std::vector<uint32_t> RunPile() {
    World::Get().Clear();
    Engine::Get().Reset();
    GameObject* board = World::Get().CreateObject("Board");
    board->transform()->SetPosition({0, -0.25f, 0});
    board->AddComponent<BoxCollider>()->size = {12, 0.5f, 12};
    std::vector<RigidBody*> bodies;
    for (int k = 0; k < 30; ++k) {
        GameObject* g = World::Get().CreateObject("b" + std::to_string(k));
        g->transform()->SetPosition({float(k % 5) * 0.6f - 1.2f, 0.5f + float(k / 5) * 0.7f, float(k % 3) * 0.3f});
        g->transform()->SetEulerAngles({float(k) * 7, float(k) * 13, 0});
        if (k % 2) g->AddComponent<BoxCollider>()->size = {0.5f, 0.4f, 0.5f};
        else g->AddComponent<SphereCollider>()->radius = 0.25f;
        auto* rb = g->AddComponent<RigidBody>();
        rb->mass = 1 + float(k % 4) * 0.5f;
        rb->drag = 0.5f;
        bodies.push_back(rb);
    }
    for (int step = 0; step < 200; ++step) {
        for (RigidBody* rb : Physics::AllRigidBodies()) {
            Vec3 d = Vec3{0, 0, 0} - rb->transform()->position();
            rb->AddForce(Vec3{d.x, 0, d.z}.Normalized() * 2.0f);
        }
        Engine::Get().Frame(Time::fixedDeltaTime);
    }
    std::vector<uint32_t> bits;
    for (RigidBody* rb : bodies) {
        Vec3 p = rb->transform()->position();
        Quat q = rb->transform()->rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            bits.push_back(u);
        }
    }
    return bits;
}

TEST_F(PhysicsTest, SamePileTwiceGivesBitIdenticalPoses) {
    std::vector<uint32_t> first = RunPile();
    std::vector<uint32_t> second = RunPile();
    ASSERT_EQ(first.size(), 30u * 7u);
    EXPECT_EQ(first, second);
}

TEST_F(PhysicsTest, OverlapCircleAllIsExactForCirclesAndBoxes) {
    auto circle = [](const char* name, Vec3 pos, float r) {
        GameObject* g = World::Get().CreateObject(name);
        g->transform()->SetPosition(pos);
        g->AddComponent<CircleCollider2D>()->radius = r;
        return g;
    };
    auto box = [](const char* name, Vec3 pos, Vec2 size, float angleZ = 0) {
        GameObject* g = World::Get().CreateObject(name);
        g->transform()->SetPosition(pos);
        g->transform()->SetEulerAngles({0, 0, angleZ});
        g->AddComponent<BoxCollider2D>()->size = size;
        return g;
    };
    GameObject* c1 = circle("c1", {0, 0, 5}, 0.5f);  // z plays no part
    GameObject* c2 = circle("c2", {3, 0, 0}, 0.5f);
    GameObject* b1 = box("b1", {0, 4, 0}, {2, 1});
    GameObject* b2 = box("b2", {-4, 0, 0}, {2, 2}, 45);  // corner reaches x = -4 + sqrt(2)
    GameObject* scaled = circle("scaled", {0, -4, 0}, 0.5f);
    scaled->transform()->SetLocalScale({2, 1, 1});  // radius 1
    GameObject* offset = World::Get().CreateObject("offset");
    offset->transform()->SetPosition({6, 6, 0});
    auto* oc = offset->AddComponent<CircleCollider2D>();
    oc->radius = 0.5f;
    oc->offset = {1, 0};  // centre at (7, 6)

    using L = std::vector<GameObject*>;
    struct Case {
        const char* what;
        Vec2 centre;
        float radius;
        L expect;
    };
    const Case cases[] = {
        {"empty space", {1.5f, 1.5f}, 0.5f, {}},
        {"circle inside", {0.1f, 0}, 0.1f, {c1}},
        {"circles touching count", {-1, 0}, 0.5f, {c1}},
        {"circles just apart", {-1, 0}, 0.499f, {}},
        {"touching two, in creation order", {1.5f, 0}, 1.0f, {c1, c2}},
        {"box face touching", {0, 2.5f}, 1.0f, {b1}},
        {"box corner, diagonal just short", {1 + 0.7f, 4.5f + 0.7f}, 0.98f, {}},
        {"box corner, diagonal reached", {1 + 0.7f, 4.5f + 0.7f}, 1.0f, {b1}},
        {"rotated box corner reached", {-4 + 1.4142f + 0.5f, 0}, 0.51f, {b2}},
        {"rotated box misses where unrotated would hit", {-3.1f, 0.9f}, 0.05f, {}},
        {"scaled radius", {0, -2.5f}, 0.5f, {scaled}},
        {"scaled radius, just out", {0, -2.5f}, 0.49f, {}},
        {"offset centre", {7.6f, 6}, 0.11f, {offset}},
        {"not at the object's own position", {6, 6}, 0.49f, {}},
        {"big circle sees all", {0, 0}, 20, {c1, c2, b1, b2, scaled, offset}},
    };
    auto run = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            L got;
            for (Collider2D* col : Physics2D::OverlapCircleAll(c.centre, c.radius)) got.push_back(col->gameObject());
            EXPECT_EQ(got, c.expect);
        }
    };
    run();

    // Moved, disabled, hidden and destroyed colliders follow at once.
    c2->transform()->SetPosition({30, 0, 0});
    b1->GetComponent<BoxCollider2D>()->SetEnabled(false);
    scaled->SetActive(false);
    World::Get().Destroy(offset);
    Frames(1);
    L got;
    for (Collider2D* col : Physics2D::OverlapCircleAll({0, 0}, 20)) got.push_back(col->gameObject());
    EXPECT_EQ(got, (L{c1, b2}));
    b2->layer = 2;  // "Ignore Raycast" is left out by default
    EXPECT_EQ(Physics2D::OverlapCircleAll({0, 0}, 20).size(), 1u);
    EXPECT_EQ(Physics2D::OverlapCircleAll({0, 0}, 20, ~0).size(), 2u);
}

}  // namespace
}  // namespace orb::test
