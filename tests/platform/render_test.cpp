#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/Mesh.h"
#include "platform/render/ProceduralMeshes.h"

namespace orb::test {
namespace {

// Divergence theorem: only a closed, outward-wound surface gives the solid's volume.
double SignedVolume(const Mesh& m) {
    double v = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        v += Vec3::Dot(a, Vec3::Cross(b, c)) / 6.0;
    }
    return v;
}

// Every triangle edge must be matched by the reverse edge of a neighbour (positions welded).
int OpenEdges(const Mesh& m) {
    auto key = [](Vec3 p) {
        return std::to_string(std::lround(p.x * 1e4)) + "," + std::to_string(std::lround(p.y * 1e4)) + "," +
               std::to_string(std::lround(p.z * 1e4));
    };
    std::map<std::pair<std::string, std::string>, int> edges;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        for (int e = 0; e < 3; ++e) {
            std::string a = key(m.positions[m.indices[i + e]]), b = key(m.positions[m.indices[i + (e + 1) % 3]]);
            if (a == b) continue;
            auto rev = edges.find({b, a});
            if (rev != edges.end() && rev->second > 0) --rev->second;
            else ++edges[{a, b}];
        }
    }
    int open = 0;
    for (auto& [k, n] : edges) open += n;
    return open;
}

struct MeshCase {
    const char* name;
    Vec3 min, max;         // documented extents
    double volume;         // < 0: an open surface, not checked
    double volumeTol;
};

TEST(ProceduralMeshes, ShapesMatchTheirDocumentedSizeAndAreClosedOutwardSolids) {
    RegisterProceduralMeshes();
    const float pi = kPi;
    const MeshCase cases[] = {
        {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0, 1e-6},
        {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 4.0 / 3 * pi * 0.125, 0.02},
        {"cylinder", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, pi * 0.25, 0.02},
        {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, pi * 0.25 * 1 + 4.0 / 3 * pi * 0.125, 0.03},
        // Rounded slab: 6.8 x 8.8 less the corners and edges, 0.3 thick.
        {"board", {-3.4f, -0.3f, -4.4f}, {3.4f, 0, 4.4f}, 6.8 * 8.8 * 0.3, 0.03},
        {"magnet", {-0.25f, -0.12f, -0.25f}, {0.25f, 0.13f, 0.25f}, pi * 0.0625 * 0.24, 0.08},
        {"ring", {-0.55f, -0.55f, -0.05f}, {0.55f, 0.55f, 0.05f}, 2 * pi * pi * 0.5 * 0.05 * 0.05, 0.06},
        {"quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, -1, 0},
        {"plane", {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, -1, 0},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh* m = MeshLibrary::Get(c.name);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->normals.size(), m->positions.size());
        ASSERT_EQ(m->uvs.size(), m->positions.size());
        for (Vec3 n : m->normals) ASSERT_NEAR(n.Length(), 1.0f, 1e-4f);
        const float tol = 1e-3f;
        EXPECT_NEAR(m->boundsMin.x, c.min.x, tol);
        EXPECT_NEAR(m->boundsMin.y, c.min.y, tol);
        EXPECT_NEAR(m->boundsMin.z, c.min.z, tol);
        EXPECT_NEAR(m->boundsMax.x, c.max.x, tol);
        EXPECT_NEAR(m->boundsMax.y, c.max.y, tol);
        EXPECT_NEAR(m->boundsMax.z, c.max.z, tol);
        if (c.volume > 0) {
            EXPECT_EQ(OpenEdges(*m), 0);
            EXPECT_NEAR(SignedVolume(*m), c.volume, c.volume * c.volumeTol);
        }
    }
}

// Composite meshes overlap their parts, so no volume; they must still be wound outward.
TEST(ProceduralMeshes, CompositeMeshesHaveOutwardFacesAndTheirAnchors) {
    RegisterProceduralMeshes();
    for (const char* name : {"tray", "hand", "hand_palm", "hand_finger", "marker_arrow"}) {
        SCOPED_TRACE(name);
        const Mesh* m = MeshLibrary::Get(name);
        ASSERT_NE(m, nullptr);
        EXPECT_GT(SignedVolume(*m), 0);
    }
    // Magnets rest on the tray floor at y = 0, inside its 1.1-wide groove.
    const Mesh* tray = MeshLibrary::Get("tray");
    EXPECT_NEAR(tray->boundsMax.x - tray->boundsMin.x, 6.4f, 1e-3f);
    EXPECT_NEAR(tray->boundsMax.z - tray->boundsMin.z, 1.1f, 1e-3f);
    // The hand grips at its origin: fingertips reach down to it, the palm stays above a magnet's top.
    const Mesh* hand = MeshLibrary::Get("hand");
    EXPECT_NEAR(hand->boundsMin.y, 0.0f, 0.03f);
    EXPECT_LT(hand->boundsMin.z, -0.25f);
    EXPECT_GT(hand->boundsMax.z, 0.25f);
    const Mesh* finger = MeshLibrary::Get("hand_finger");
    EXPECT_NEAR(finger->boundsMax.y, 0.065f, 1e-3f);
    EXPECT_NEAR(finger->boundsMin.y, -0.34f, 1e-3f);
}

}  // namespace
}  // namespace orb::test
