// The standalone placer on a small scene of its own: it is never combined with the match scene.
#include <cstdio>
#include <fstream>
#include <string>

#include "game/GameTypes.h"
#include "match/CPUPlayer.h"
#include "platform/GameObject.h"
#include "platform/PlatformTypes.h"
#include "platform/World.h"
#include "platform/physics/Physics2D.h"
#include "support/EngineFixture.h"
#include "support/Bytes.h"

namespace orb::test {
namespace {

// A placer at the origin; `extra` adds objects (magnets already lying on the disc).
std::string PlacerScene(float radius, float mergeDistance, const std::string& extra = "") {
    return R"({
  "scene": "placer",
  "objects": [
    { "id": "centre", "name": "Centre", "position": [0, 0, 0] },
    { "id": "placer", "name": "Placer", "components": { "CPUPlayer": {
        "circularAreaCenter": "centre", "circularAreaRadius": )" +
           std::to_string(radius) + R"(, "magnetTemplate": "Magnet", "mergeDistance": )" +
           std::to_string(mergeDistance) + R"( } } })" + extra + R"(
  ],
  "templates": { "Magnet": { "name": "Magnet", "tag": "Magnet", "components": { "CircleCollider2D": { "radius": 0.25 } } } }
})";
}

class CPUPlayerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        RegisterGameTypes();
    }
    void Load(const std::string& json) {
        const std::string file = ProcessTempFile("cpu_player_scene.json");
        std::ofstream(file) << json;
        std::vector<std::string> errors;
        ASSERT_TRUE(World::Get().LoadSceneFile(file, &errors)) << (errors.empty() ? "" : errors[0]);
        placer = World::Get().FindObjectOfType<CPUPlayer>();
        ASSERT_NE(placer, nullptr);
    }
    static std::vector<GameObject*> Placed() {
        std::vector<GameObject*> out;
        for (GameObject* g : World::Get().objects())
            if (!g->destroying() && g->name == "Magnet(Clone)") out.push_back(g);
        return out;
    }
    static int LogLines() {
        int n = 0;
        for (const Json& e : EventLog::All()) n += e["kind"] == "log";
        return n;
    }
    CPUPlayer* placer = nullptr;
};

// A turn asked for before the start delay is served on the frame the 1 s delay ends, once, however
// often it was asked; the frame depends on the frame time.
TEST_F(CPUPlayerTest, TurnBeforeTheDelayPlacesOnceWhenItEnds) {
    for (double fps : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE(fps);
        ResetEngine();
        Load(PlacerScene(3, 0.5f));
        placer->SetCPUTurn(true);
        placer->SetCPUTurn(true);
        int frame = 0;
        while (Placed().empty() && frame < 1000) {
            Engine::Get().Frame(1.0 / fps);
            ++frame;
        }
        // Start runs on the first frame; the delay counts from there.
        const int expected = 1 + static_cast<int>(fps);
        EXPECT_EQ(frame, expected);
        EXPECT_FALSE(placer->isCPUTurn);
        Frames(5, fps);
        EXPECT_EQ(Placed().size(), 1u);
    }
}

// Every spot lies inside the disc; spots are free of other magnets' test circles.
TEST_F(CPUPlayerTest, SpotsLieInsideTheDiscAndApart) {
    Load(PlacerScene(3, 0.5f));
    Frames(61);
    for (int k = 0; k < 8; ++k) {
        placer->SetCPUTurn(true);
        Frames(1);
    }
    auto placed = Placed();
    ASSERT_EQ(placed.size(), 8u);
    for (size_t a = 0; a < placed.size(); ++a) {
        Vec3 p = placed[a]->transform()->position();
        EXPECT_LE(std::hypot(p.x, p.y), 3.0f + 1e-5f);
        EXPECT_EQ(p.z, 0.0f);
        // A spot is accepted only when no magnet collider (radius 0.25) touches its 0.5 disc.
        for (size_t b = 0; b < a; ++b)
            EXPECT_GT(Vec3::Distance(p, placed[b]->transform()->position()), 0.75f);
    }
    EXPECT_EQ(LogLines(), 0);
}

// A radius of 0 puts every candidate at the centre: the first placement lands there, and the second
// finds the disc full, places nothing and says so once.
TEST_F(CPUPlayerTest, FullDiscPlacesNothingAndLogsOnce) {
    Load(PlacerScene(0, 0.5f));
    Frames(61);
    placer->SetCPUTurn(true);
    Frames(1);
    ASSERT_EQ(Placed().size(), 1u);
    EXPECT_EQ(Placed()[0]->transform()->position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(LogLines(), 0);

    placer->SetCPUTurn(true);
    Frames(1);
    EXPECT_EQ(Placed().size(), 1u);
    EXPECT_EQ(LogLines(), 1);
    EXPECT_FALSE(placer->isCPUTurn);  // the turn is spent; the game goes on
}

// The merge check removes other magnets strictly closer than mergeDistance in 3D, whatever their
// 2D colliders; the new magnet and non-magnets stay.
TEST_F(CPUPlayerTest, MergeRemovesOnlyCloserMagnets) {
    // 3D-only magnets: the occupancy test cannot see them, so the new magnet lands at the centre.
    const std::string around = R"(,
    { "name": "AtDistance", "tag": "Magnet", "position": [1, 0, 0] },
    { "name": "JustInside", "tag": "Magnet", "position": [0, -0.999, 0] },
    { "name": "InsideByDepth", "tag": "Magnet", "position": [0, 0, 0.5] },
    { "name": "NotAMagnet", "tag": "Untagged", "position": [0.1, 0, 0] })";
    Load(PlacerScene(0, 1, around));
    Frames(61);
    placer->SetCPUTurn(true);
    Frames(1);
    auto alive = [](const char* name) {
        for (GameObject* g : World::Get().objects())
            if (g->name == name) return true;
        return false;
    };
    EXPECT_EQ(Placed().size(), 1u);
    EXPECT_TRUE(alive("AtDistance"));
    EXPECT_FALSE(alive("JustInside"));
    EXPECT_FALSE(alive("InsideByDepth"));
    EXPECT_TRUE(alive("NotAMagnet"));
}

}  // namespace
}  // namespace orb::test
