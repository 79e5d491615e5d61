// The shipped game scene: it validates, its content checks catch an unsound scene, the camera frames
// the play area in portrait, and every level of the table can be won.
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/GameScene.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"
#include "platform/physics/Physics.h"

namespace orb::test {
namespace {

// Parses the file anew on each call, so a test can damage its copy without affecting the next
// case.
Json ReadScene() {
    std::ifstream in(GameScenePath());
    return Json::parse(in);
}

// Searches depth first: a node's own components, then its children in order. The result points
// into the given tree, so writing through it edits the scene; it is null when no node has the
// type.
Json* FindComponent(Json& node, const std::string& type) {
    if (node.contains("components") && node["components"].contains(type)) return &node["components"][type];
    if (node.contains("children"))
        for (Json& c : node["children"])
            if (Json* j = FindComponent(c, type)) return j;
    return nullptr;
}

// Returns the first match in the order of the root objects and throws when there is none, so
// callers can use the reference without a check.
Json& SceneComponent(Json& scene, const std::string& type) {
    for (Json& n : scene["objects"])
        if (Json* j = FindComponent(n, type)) return *j;
    throw std::runtime_error("no " + type);
}

class SceneTest : public GameScene {};

TEST_F(SceneTest, ShippedSceneValidates) {
    std::vector<std::string> errors;
    EXPECT_TRUE(SceneLoader::Validate(GameScenePath(), errors));
    // Reports each error as a failure of its own, so one run shows all the problems in the scene.
    for (const auto& e : errors) ADD_FAILURE() << e;
}

// Each case damages a fresh copy of the scene in one way and names a piece of the error text that
// the validator must then report.
TEST_F(SceneTest, ContentChecksRejectAnUnsoundScene) {
    struct Case {
        const char* what;
        std::function<void(Json&)> breakIt;
        const char* expected;
    };
    auto shrink = [](const char* field, size_t n) {
        // Copies field and n, since the returned function runs long after shrink has returned.
        // Entries go from the end, and an array that already has n or fewer stays as it is.
        return [=](Json& s) {
            Json& a = SceneComponent(s, "MagnetGameController")[field];
            while (a.size() > n) a.erase(a.size() - 1);
        };
    };
    const std::vector<Case> cases = {
        {"solo tray smaller than the largest level", shrink("userMagnetPlaces", 11), "userMagnetPlaces: has 11, needs at least 12"},
        {"second tray smaller than the largest match", shrink("secondMagnetPlaces", 10), "secondMagnetPlaces: has 10, needs at least 12"},
        {"a single computer slot", shrink("secondMagnetPlaces", 1), "needs at least 2 (the computer"},
        {"too few magnets for the largest level", shrink("userMagnets", 9), "userMagnets: has 9, needs at least 12"},
        {"no collision clips", shrink("CollideSounds", 0), "CollideSounds: has 0, needs at least 1"},
        {"one bet clip", shrink("betSounds", 1), "betSounds: has 1, needs at least 2"},
        {"empty level table", [](Json& s) { SceneComponent(s, "GameManager")["levels"] = Json::array(); }, "the level table is empty"},
        {"a level without magnets", [](Json& s) { SceneComponent(s, "GameManager")["levels"][3]["numberOfMagnets"] = 0; },
         "levels/3/numberOfMagnets: a level needs at least one magnet"},
        {"a match button offering more magnets than slots",
         [](Json& s) {
             // Stops at the first root whose tree holds a Button, which the scene must have
             // because the pointer is then used unchecked. The added call with 16 raises the
             // demand from 12 slots to 16, showing that the check takes its limit from what the
             // buttons offer.
             Json* ms = nullptr;
             for (Json& n : s["objects"])
                 if ((ms = FindComponent(n, "Button")) != nullptr) break;
             (*ms)["onClick"].push_back({{"target", "matchSetting"}, {"component", "MatchSettings"}, {"method", "SetMagnets"}, {"arg", 16}});
         },
         "secondMagnetPlaces: has 14, needs at least 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json scene = ReadScene();
        c.breakIt(scene);
        // Beside the files it includes.
        for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(GameScenePath()).parent_path()))
            if (f.path().filename() != "game.json") std::filesystem::copy_file(f.path(), dir_ / f.path().filename(),
                                                                              std::filesystem::copy_options::overwrite_existing);
        // The damaged scene takes the place of game.json, which the copy loop leaves out, and lies
        // next to the copied files so that its includes can be found.
        const std::string file = (dir_ / "broken.json").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Validate opens it.
        std::ofstream(file) << scene.dump();
        std::vector<std::string> errors;
        EXPECT_FALSE(SceneLoader::Validate(file, errors));
        bool found = false;
        // One kind of damage may cause several errors, so it is enough that one of them contains
        // the expected text.
        for (const auto& e : errors) found = found || e.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found) << (errors.empty() ? "no errors" : errors.front());
    }
}

TEST_F(SceneTest, CameraShowsTheWholeBoardAndBothTraysInPortrait) {
    Screen::width = 1080;
    Screen::height = 2340;
    LoadForPlay();
    // Returns nothing, as ASSERT_TRUE requires. A point that cannot be projected ends this one
    // call, and the remaining points are still checked.
    auto inside = [](Vec3 world) {
        auto p = Camera::main()->WorldToScreenPoint(world);
        ASSERT_TRUE(p.has_value());
        EXPECT_GE(p->x, 0);
        EXPECT_LE(p->x, 1080);
        EXPECT_GE(p->y, 0);
        EXPECT_LE(p->y, 2340);
    };
    // The four corners of the board's top, the same rectangle in which the computer drops its
    // magnets.
    for (float x : {-3.4f, 3.4f})
        for (float z : {-4.4f, 4.4f}) inside({x, -0.35f, z});
    // Tests two opposite corners of a 0.6 by 0.6 square around each slot, so the space around its
    // centre has to be on screen too.
    for (const auto* tray : {&mc().userMagnetPlaces, &mc().secondMagnetPlaces})
        for (const auto& slot : *tray)
            for (Vec3 corner : {Vec3{-0.3f, 0, -0.3f}, Vec3{0.3f, 0, 0.3f}}) inside(slot->transform()->position() + corner);
    // The first player's side is at the bottom of the screen.
    auto near = Camera::main()->WorldToScreenPoint({0, -0.35f, -4.4f});
    auto far = Camera::main()->WorldToScreenPoint({0, -0.35f, 4.4f});
    // Screen y grows downwards, so the side with negative z, having the larger y, appears lower.
    EXPECT_GT(near->y, far->y);
}

// The computer drops anywhere in [-3.4, 3.4] x [-4.4, 4.4]: every such point must be over the board's
// flat top, corners included, and a magnet left there must stay on it.
TEST_F(SceneTest, TheComputersDropRectangleLiesOnTheBoardsFlatTop) {
    LoadForPlay();
    StartSolo(0);
    for (float x : {-3.4f, 0.f, 3.4f})
        for (float z : {-4.4f, 0.f, 4.4f}) {
            SCOPED_TRACE(::testing::Message() << "(" << x << ", " << z << ")");
            RaycastHit hit;
            // The ray starts 5 units up and goes straight down, so hitting the board first also
            // shows that no other collider covers the point. A normal with y near 1 rules out a
            // bevelled rim.
            ASSERT_TRUE(Physics::Raycast({{x, 5, z}, {0, -1, 0}}, hit));
            EXPECT_EQ(hit.gameObject->tag, "Area");
            EXPECT_NEAR(hit.point.y, -0.35f, 1e-3f);
            EXPECT_NEAR(hit.normal.y, 1.f, 1e-3f);
        }
    // Three real drops at corners, while the rays above have already covered all four.
    const Vec3 corners[] = {{-3.4f, 0, -4.4f}, {3.4f, 0, 4.4f}, {3.4f, 0, -4.4f}};
    for (size_t k = 0; k < std::size(corners); ++k)
        PickAndPlace(SoloMagnet(static_cast<int>(k)), {corners[k].x, -0.35f + 0.05f, corners[k].z});
    // Gives a magnet that hangs over the rim time to tip and fall, which the height check then
    // catches.
    RunSeconds(3);
    for (size_t k = 0; k < std::size(corners); ++k)
        EXPECT_NEAR(SoloMagnet(static_cast<int>(k))->transform()->position().y, -0.35f, 0.02f) << "magnet " << k << " stays on the board";
}

class LevelTableTest : public GameScene {
protected:
    // Usable drop area for magnet centres: the board less a rim, so nothing hangs over its edge.
    static constexpr float kHalfX = 3.1f, kHalfZ = 4.1f;
    // spacing is the smaller of the gaps between columns and between rows. It starts at 0, so the
    // first layout tried replaces the default.
    struct Grid {
        int cols = 1, rows = 1;
        float spacing = 0;
    };
    // Tries each number of columns and keeps the layout with the widest smallest gap. For 5
    // magnets, one column gives 8.2 / 4 = 2.05, two columns with three rows give min(6.2, 4.1) =
    // 4.1 and three columns give 3.1, so the answer is 2 by 3.
    static Grid BestGrid(int n) {
        Grid best;
        for (int c = 1; c <= n; ++c) {
            // Rounds up so that a partly filled last row is counted: 5 magnets in 2 columns need
            // (5 + 1) / 2 = 3 rows.
            int r = (n + c - 1) / c;
            // A single column or row has no neighbour in that direction; the huge value keeps it
            // out of the minimum and avoids dividing by zero.
            float sx = c > 1 ? 2 * kHalfX / (c - 1) : 1e9f, sz = r > 1 ? 2 * kHalfZ / (r - 1) : 1e9f;
            float s = std::min(sx, sz);
            // The strict comparison keeps the layout with fewer columns when two are equally wide.
            if (s > best.spacing) best = {c, r, s};
        }
        return best;
    }
};

TEST_F(LevelTableTest, AtLeastTwentyLevelsThatNeverGetEasier) {
    LoadForPlay();
    const auto& lv = gm().levels;
    ASSERT_GE(lv.size(), 20u);
    // Starts at 1 because each level is compared with the one before it.
    for (size_t k = 1; k < lv.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(lv[k].numberOfMagnets, lv[k - 1].numberOfMagnets);
        EXPECT_GE(lv[k].magnetStregth, lv[k - 1].magnetStregth);
        // Magnet count and strength may not fall, while range and time may move either way.
        // Something must still get harder, meaning more magnets, a longer range, a stronger pull
        // or less time, so two equal levels in a row fail.
        const bool harderSomewhere = lv[k].numberOfMagnets > lv[k - 1].numberOfMagnets ||
                                     lv[k].attractionPower > lv[k - 1].attractionPower ||
                                     lv[k].magnetStregth > lv[k - 1].magnetStregth || lv[k].time < lv[k - 1].time;
        EXPECT_TRUE(harderSomewhere);
    }
}

// A careful player spreads the magnets on an even grid; with the real physics nothing may snap.
TEST_F(LevelTableTest, EveryLevelCanBeWonByPlacingOnAGrid) {
    LoadForPlay();
    const size_t count = gm().levels.size();
    for (size_t level = 0; level < count; ++level) {
        SCOPED_TRACE("level index " + std::to_string(level));
        // Each level gets a reset engine and a newly loaded scene, so magnets placed for the level
        // before are no longer on the board.
        ResetEngine();
        LoadForPlay();
        // A copy, so the values do not depend on the table staying in place while the level is
        // played.
        const GameManager::Levels lv = gm().levels[level];
        const Grid g = BestGrid(lv.numberOfMagnets);
        // Attraction begins strictly inside the range, so this margin keeps resting grid
        // neighbours half a unit outside each other's pull.
        EXPECT_GE(g.spacing - lv.attractionPower, 0.5f) << "room to spare between grid neighbours";
        EXPECT_GE(lv.time / lv.numberOfMagnets, 3.5f) << "seconds per magnet for a careful player";
        StartSolo(static_cast<int>(level));
        for (int k = 0; k < lv.numberOfMagnets; ++k) {
            // Fills the grid row by row. With 5 magnets on 2 by 3, k = 4 gives column 0 and row 2,
            // which is x = -3.1 and z = 4.1.
            const int col = k % g.cols, row = k / g.cols;
            // A single column sits in the middle at 0, which also avoids dividing by zero; the
            // line for z does the same for a single row.
            const float x = g.cols > 1 ? -kHalfX + col * 2 * kHalfX / (g.cols - 1) : 0;
            const float z = g.rows > 1 ? -kHalfZ + row * 2 * kHalfZ / (g.rows - 1) : 0;
            PickAndPlace(SoloMagnet(k), {x, -0.35f + 0.05f, z});
        }
        // Waits with the whole grid in place, so that a slow drift towards a neighbour has time to
        // end in a collision.
        RunSeconds(3);
        EXPECT_TRUE(mc().collidedMagnets.empty());
        // Shows that each magnet was really placed; an empty collision list alone would also pass
        // if the drops had failed.
        EXPECT_EQ(mc().counter, lv.numberOfMagnets);
        for (int k = 0; k < lv.numberOfMagnets; ++k)
            EXPECT_NEAR(SoloMagnet(k)->transform()->position().y, -0.35f, 0.02f) << "magnet " << k << " stays on the board";
    }
}

}  // namespace
}  // namespace orb::test
