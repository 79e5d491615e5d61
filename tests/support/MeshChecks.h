#pragma once
// Checks of generated meshes: closed, outward-wound solids of the documented size.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/Mesh.h"

namespace orb::test {

// Divergence theorem: only a closed, outward-wound surface gives the solid's volume.
inline double SignedVolume(const Mesh& m) {
    double v = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        v += Vec3::Dot(a, Vec3::Cross(b, c)) / 6.0;
    }
    return v;
}

// Every triangle edge must be matched by the reverse edge of a neighbour (positions welded).
inline int OpenEdges(const Mesh& m) {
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

// The registered mesh `c.name` has unit normals, a uv per vertex, the documented bounds and, for a
// solid, no open edge and the expected volume.
inline void ExpectShape(const MeshCase& c) {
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

}  // namespace orb::test
