// The board clamp: an object follows the board's surface by a frame-time fraction, from up to 2 units
// below it, and only when the board is the first thing straight down.
#include "core/ClampToMesh.h"
#include "game/GameTypes.h"
#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/PlatformTypes.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

// Height of the board object. The board mesh has its top at local y = 0, so this is also the world
// height of the surface.
constexpr float kSurface = -0.35f;

class ClampTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        RegisterGameTypes();
        board_ = World::Get().CreateObject("Board");
        board_->transform()->SetPosition({0, kSurface, 0});
        boardMesh_ = board_->AddComponent<MeshFilter>();
        boardMesh_->mesh.name = "board";
        board_->AddComponent<MeshCollider>();
    }
    // The default layer keeps the down ray from hitting the object's own sphere before the board.
    // The target starts as the fixture's board filter; a test wanting none clears it before
    // running a frame.
    ClampToMesh* Clamped(Vec3 at, int layer = Physics::IgnoreRaycastLayer, bool ownCollider = true) {
        GameObject* g = World::Get().CreateObject("Clamped");
        g->layer = layer;
        g->transform()->SetPosition(at);
        if (ownCollider) g->AddComponent<SphereCollider>()->radius = 0.1f;
        auto* c = g->AddComponent<ClampToMesh>();
        c->meshFilter = boardMesh_;
        return c;
    }
    GameObject* board_ = nullptr;
    MeshFilter* boardMesh_ = nullptr;
};

// The expected heights follow a fraction of ten times the frame time, capped at 1. At 60 fps that
// is 1/6, so a start 1 above ends at -0.35 + 5/6 = 0.483, and a start 1.5 below ends at -0.35 -
// 1.25 = -1.6. A 0.5 s frame would give 5 without the cap. The last case starts at x = 5, past the
// board's edge at 3.6.
TEST_F(ClampTest, ClosesAFrameTimeFractionOfTheHeightToTheSurface) {
    struct Case {
        const char* what;
        Vec3 start;
        double frame;
        float expectedY;
    };
    const float h = 1.0f;
    const Case cases[] = {
        {"above, 60 fps: a sixth of the way", {1, kSurface + h, 1}, 1.0 / 60, kSurface + h * (1 - 1.0f / 6)},
        {"above, 30 fps: a third", {1, kSurface + h, 1}, 1.0 / 30, kSurface + h * (1 - 1.0f / 3)},
        {"a 0.1 s frame lands on the surface", {1, kSurface + h, 1}, 0.1, kSurface},
        {"a long frame never overshoots", {1, kSurface + h, 1}, 0.5, kSurface},
        {"a zero frame leaves it", {1, kSurface + h, 1}, 0.0, kSurface + h},
        {"1.5 below rises to it", {1, kSurface - 1.5f, 1}, 1.0 / 60, kSurface - 1.5f * (1 - 1.0f / 6)},
        {"3 below is out of reach", {1, kSurface - 3, 1}, 1.0 / 60, kSurface - 3},
        {"off the board nothing is below", {5, kSurface + h, 0}, 1.0 / 60, kSurface + h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClampToMesh* clamp = Clamped(c.start);
        // Exactly one frame, since each expected height is the result of a single step.
        Engine::Get().Frame(c.frame);
        EXPECT_NEAR(clamp->transform()->position().y, c.expectedY, 1e-4f);
        EXPECT_FLOAT_EQ(clamp->transform()->position().x, c.start.x) << "the move is straight down or up";
        EXPECT_FLOAT_EQ(clamp->transform()->position().z, c.start.z);
        World::Get().DestroyImmediate(clamp->gameObject());
    }
}

TEST_F(ClampTest, StopsWhenSomethingElseIsHitFirst) {
    // Its own collider on a layer that rays see.
    ClampToMesh* own = Clamped({0, kSurface + 1, 0}, 0);
    // A box lying on the board under the object.
    GameObject* box = World::Get().CreateObject("Box");
    // Half the box's 0.5 height puts its underside on the board and its top 0.5 above, between the
    // board and the object that starts 1 above.
    box->transform()->SetPosition({2, kSurface + 0.25f, 2});
    box->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    ClampToMesh* overBox = Clamped({2, kSurface + 1, 2});
    // The same object on "Ignore Raycast" follows the board.
    ClampToMesh* free = Clamped({-2, kSurface + 1, -2});
    Frames(1, 60);
    EXPECT_FLOAT_EQ(own->transform()->position().y, kSurface + 1);
    EXPECT_FLOAT_EQ(overBox->transform()->position().y, kSurface + 1);
    EXPECT_LT(free->transform()->position().y, kSurface + 1);
}

TEST_F(ClampTest, MatchesTheMeshFilterByIdentity) {
    // Another object showing the same mesh is not the board.
    GameObject* other = World::Get().CreateObject("OtherBoard");
    // At z = 20 this is far past the first board's edge at 4.6, so only the second board lies
    // under the object. Its top is 1 below, a distance the clamp does cover over the right board,
    // so staying put can only come from the filter not matching.
    other->transform()->SetPosition({0, kSurface - 1, 20});
    other->AddComponent<MeshFilter>()->mesh.name = "board";
    other->AddComponent<MeshCollider>();
    ClampToMesh* overOther = Clamped({0, kSurface, 20});
    // Unset, it follows only things without a mesh filter.
    GameObject* plain = World::Get().CreateObject("Plain");
    // The box's top face is at -0.85 + 0.5 = -0.35, level with the board's surface, so both unset
    // objects start 1 above what they hit and differ only in whether it has a mesh filter.
    plain->transform()->SetPosition({0, kSurface - 0.5f, -20});
    plain->AddComponent<BoxCollider>()->size = {2, 1, 2};
    ClampToMesh* unsetOverPlain = Clamped({0, kSurface + 1, -20});
    unsetOverPlain->meshFilter = nullptr;
    ClampToMesh* unsetOverBoard = Clamped({0, kSurface + 1, 0});
    unsetOverBoard->meshFilter = nullptr;
    Frames(1, 60);
    EXPECT_FLOAT_EQ(overOther->transform()->position().y, kSurface);
    EXPECT_LT(unsetOverPlain->transform()->position().y, kSurface + 1);
    // The board has a mesh filter, which a null target does not equal, so the object must not move
    // at all.
    EXPECT_FLOAT_EQ(unsetOverBoard->transform()->position().y, kSurface + 1);
}

}  // namespace
}  // namespace orb::test
