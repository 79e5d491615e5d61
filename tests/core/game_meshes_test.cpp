#include <gtest/gtest.h>

#include "core/GameMeshes.h"
#include "platform/Math.h"
#include "support/MeshChecks.h"

namespace orb::test {
namespace {

TEST(GameMeshes, SolidsMatchTheirDocumentedSize) {
    RegisterGameMeshes();
    const float pi = kPi;
    const MeshCase cases[] = {
        // Rounded slab: 7.2 x 9.2 less the corners and edges, 0.3 thick.
        {"board", {-3.6f, -0.3f, -4.6f}, {3.6f, 0, 4.6f}, 7.2 * 9.2 * 0.3, 0.03},
        {"magnet", {-0.25f, -0.12f, -0.25f}, {0.25f, 0.13f, 0.25f}, pi * 0.0625 * 0.24, 0.08},
    };
    for (const MeshCase& c : cases) ExpectShape(c);
}

// Composite meshes overlap their parts, so no volume; they must still be wound outward.
TEST(GameMeshes, CompositeMeshesHaveOutwardFacesAndTheirAnchors) {
    RegisterGameMeshes();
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
