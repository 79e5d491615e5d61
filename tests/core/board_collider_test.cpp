// The meshes the game generates, and the board's collider built from one: no triangle without area
// (a sweep's ring at r = 0 and a cap's fan over it used to leave hundreds along the board's
// diagonals, each a source of edge-normal contacts), a flat top with no holes, and a resting magnet's
// footprint over a handful of triangles wherever it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/GameMeshes.h"
#include "platform/Mesh.h"
#include "platform/physics/Physics.h"
#include "platform/render/ProceduralMeshes.h"

namespace orb::test {
namespace {

using Triangle = std::array<Vec3, 3>;

float TwiceArea(const Triangle& t) { return Vec3::Cross(t[1] - t[0], t[2] - t[0]).Length(); }

// Distance in the board plane (x, z) from p to the segment ab.
float PlaneDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab{b.x - a.x, b.y - a.y}, ap{p.x - a.x, p.y - a.y};
    float len2 = ab.x * ab.x + ab.y * ab.y;
    float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
    float dx = ap.x - ab.x * t, dy = ap.y - ab.y * t;
    return std::sqrt(dx * dx + dy * dy);
}

bool Inside(Vec2 p, const Triangle& t) {
    auto side = [&](Vec3 a, Vec3 b) { return (b.x - a.x) * (p.y - a.z) - (b.z - a.z) * (p.x - a.x); };
    float s0 = side(t[0], t[1]), s1 = side(t[1], t[2]), s2 = side(t[2], t[0]);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// Whether a disc of radius r centred at p (board plane) overlaps the triangle's projection.
bool Meets(Vec2 p, float r, const Triangle& t) {
    if (Inside(p, t)) return true;
    for (int k = 0; k < 3; ++k) {
        Vec3 a = t[k], b = t[(k + 1) % 3];
        if (PlaneDistance(p, {a.x, a.z}, {b.x, b.z}) < r) return true;
    }
    return false;
}

TEST(GeneratedMeshes, EveryTriangleHasArea) {
    RegisterProceduralMeshes();
    RegisterGameMeshes();
    for (const char* name : {"box", "sphere", "cylinder", "capsule", "quad", "plane", "ring", "board", "tray", "magnet", "hand",
                             "hand_palm", "hand_finger", "marker_arrow"}) {
        SCOPED_TRACE(name);
        const Mesh* m = MeshLibrary::Get(name);
        ASSERT_NE(m, nullptr);
        ASSERT_FALSE(m->indices.empty());
        int flat = 0;
        for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
            Triangle t{m->positions[m->indices[i]], m->positions[m->indices[i + 1]], m->positions[m->indices[i + 2]]};
            if (!(TwiceArea(t) > 1e-7f)) ++flat;
        }
        EXPECT_EQ(flat, 0) << "of " << m->indices.size() / 3 << " triangles";
    }
}

TEST(BoardCollider, FlatTopWithoutSliversOrHolesAndSmallFootprints) {
    RegisterProceduralMeshes();
    RegisterGameMeshes();
    const Mesh* board = MeshLibrary::Get("board");
    ASSERT_NE(board, nullptr);
    const std::vector<Triangle> all = detail::StaticMeshTriangles(*board, {1, 1, 1});
    ASSERT_FALSE(all.empty());
    std::vector<Triangle> top;
    for (const Triangle& t : all) {
        EXPECT_GT(TwiceArea(t), 1e-7f);
        if (std::fabs(t[0].y) < 1e-6f && std::fabs(t[1].y) < 1e-6f && std::fabs(t[2].y) < 1e-6f) top.push_back(t);
    }
    ASSERT_FALSE(top.empty());

    // A magnet lying anywhere the computer may drop one (x in [-3.4, 3.4], z in [-4.4, 4.4]): its
    // centre is over the top, and its footprint (radius 0.1, the scene's magnet) meets few triangles.
    const float radius = 0.1f;
    int worst = 0, samples = 0, holes = 0;
    long total = 0;
    for (float x = -3.4f; x <= 3.4f + 1e-4f; x += 0.05f)
        for (float z = -4.4f; z <= 4.4f + 1e-4f; z += 0.05f) {
            const Vec2 p{x, z};
            int meets = 0;
            bool over = false;
            for (const Triangle& t : top) {
                if (Meets(p, radius, t)) ++meets;
                over = over || Inside(p, t);
            }
            if (!over) ++holes;
            worst = std::max(worst, meets);
            total += meets;
            ++samples;
        }
    EXPECT_EQ(holes, 0) << "of " << samples << " points";
    EXPECT_LE(worst, 20) << "mean " << double(total) / samples;
    EXPECT_LE(double(total) / samples, 3.0);
}

}  // namespace
}  // namespace orb::test
