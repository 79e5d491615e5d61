/*
 * Builds triangle meshes in code: profiles swept around a circle or rounded rectangle, boxes,
 * extruded polygons and flat cards. The sweep, box and prism builders store vertices through Vert
 * and then index them through Tri, which reads those stored positions and normals to choose the
 * winding, so vertices must come first. They append to the mesh they are given, so one mesh can
 * collect several shapes. Sphere, capsule, cylinder and ring are sweeps of different profiles, and
 * RegisterProceduralMeshes hands the named builders to MeshLibrary.
 */
#include "platform/render/ProceduralMeshes.h"

#include <algorithm>
#include <cmath>

namespace orb {
namespace meshgen {

bool Degenerate(Vec3 a, Vec3 b, Vec3 c) {
    // Twice the area against the longest edge squared: zero for coincident or collinear corners,
    // whatever the triangle's size (1e-6 is far below any sliver a generator means to make).
    const float area2 = Vec3::Cross(b - a, c - a).Length();
    const float longest = std::max({(b - a).Length(), (c - b).Length(), (a - c).Length()});
    // Negating the greater-than makes three coincident corners (0 > 0) and NaN coordinates both
    // count as degenerate.
    return !(area2 > 1e-6f * longest * longest);
}

namespace {

struct V2 {
    float r, y;
};

// Turns the segment's direction a quarter turn clockwise: straight up, (0, 1), gives (1, 0), away
// from the axis. The points must differ, or l is zero.
V2 SegmentNormal(const ProfilePoint& a, const ProfilePoint& b) {
    // Profiles run bottom to top, counter-clockwise in the (r, y) half plane, so the outside is on the right.
    float dr = b.r - a.r, dy = b.y - a.y;
    float l = std::sqrt(dr * dr + dy * dy);
    return {dy / l, -dr / l};
}

bool Same(const ProfilePoint& a, const ProfilePoint& b) {
    return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f;
}

// Emits a triangle wound so its face agrees with the vertex normals; saves reasoning about the
// orientation of every generator by hand. A sweep's ring at r = 0 repeats its points (a rounded
// rectangle's corners, a circle's centre), and so does a cap's fan over such a ring: those triangles
// have no area, draw nothing, and as collider triangles only give contacts edge normals, so they are
// left out.
void Tri(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    Vec3 n = Vec3::Cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (meshgen::Degenerate(m.positions[a], m.positions[b], m.positions[c])) return;
    Vec3 want = m.normals[a] + m.normals[b] + m.normals[c];
    // A negative dot product means the order a, b, c faces against the summed vertex normals;
    // swapping two corners reverses it.
    if (Vec3::Dot(n, want) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

uint32_t Vert(Mesh& m, Vec3 p, Vec3 n, Vec2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(n.Normalized());
    m.uvs.push_back(uv);
    return static_cast<uint32_t>(m.positions.size() - 1);
}

struct OutlinePoint {
    float cx, cz;  // corner centre
    float dx, dz;  // outward unit direction
};

// Walks the corners by angle from +x towards +z, segs steps a quarter turn, leaving the closing of
// the loop to the caller. With segs = 8 a circle gives 32 points, a full rounded rectangle 36, and
// one with a single zero core length 34.
std::vector<OutlinePoint> RoundedOutline(float coreX, float coreZ, int segs) {
    std::vector<OutlinePoint> out;
    const float sx[4] = {1, -1, -1, 1}, sz[4] = {1, 1, -1, -1};
    bool joined = coreX <= 0 && coreZ <= 0;  // a circle: corner ends coincide
    for (int k = 0; k < 4; ++k) {
        int n = joined ? segs : segs + 1;
        // A corner centred where the one before it is (a rounded rectangle with no length along one
        // axis) starts where that one ended: the point once, or the sweep gets a strip of slivers.
        const int prev = (k + 3) % 4;
        const bool shared = !joined && sx[prev] * coreX == sx[k] * coreX && sz[prev] * coreZ == sz[k] * coreZ;
        for (int i = shared ? 1 : 0; i < n; ++i) {
            float a = (k + static_cast<float>(i) / segs) * (kPi / 2);
            out.push_back({sx[k] * coreX, sz[k] * coreZ, std::cos(a), std::sin(a)});
        }
    }
    return out;
}

}  // namespace

void AddSweep(Mesh& m, float coreX, float coreZ, const std::vector<ProfilePoint>& profile, int segmentsPerCorner,
              bool capStart, bool capEnd) {
    const std::vector<OutlinePoint> ring = RoundedOutline(coreX, coreZ, segmentsPerCorner);
    const size_t n = ring.size();
    const size_t pc = profile.size();

    std::vector<float> along(pc, 0);
    for (size_t i = 1; i < pc; ++i)
        along[i] = along[i - 1] + std::hypot(profile[i].r - profile[i - 1].r, profile[i].y - profile[i - 1].y);
    // Keeps the v coordinate in emit from dividing by zero when all profile points coincide.
    const float total = along.back() > 0 ? along.back() : 1;

    auto segValid = [&](size_t i) { return i + 1 < pc && !Same(profile[i], profile[i + 1]); };
    // Normal of point i as seen from segment seg, which must be valid and have i as an end. An
    // explicit normal wins; otherwise the segments meeting at i are averaged for smooth shading.
    // In Cylinder's profile the repeated (0.5, -0.5) makes segment 1 invalid, so the bottom keeps
    // (0, -1) and the wall (1, 0): a hard edge.
    auto pointNormal = [&](size_t i, size_t seg) -> V2 {
        const ProfilePoint& p = profile[i];
        if (p.nr != 0 || p.ny != 0) {
            float l = std::hypot(p.nr, p.ny);
            return {p.nr / l, p.ny / l};
        }
        V2 a = SegmentNormal(profile[seg], profile[seg + 1]);
        // Neighbour segment sharing point i (a repeated point breaks the sharing: a crease).
        size_t other = (i == seg) ? seg - 1 : seg + 1;
        // At seg = 0 the index in other has wrapped around, but has is then false and the return
        // below comes before its use.
        bool has = (i == seg) ? (seg > 0 && segValid(seg - 1)) : segValid(seg + 1);
        if (!has) return a;
        V2 b = SegmentNormal(profile[other], profile[other + 1]);
        float r = a.r + b.r, y = a.y + b.y, l = std::hypot(r, y);
        // Opposite normals, from a profile doubling back on itself, cancel out; the segment's own
        // normal is kept then.
        return l > 1e-6f ? V2{r / l, y / l} : a;
    };

    auto emit = [&](size_t pi, V2 nrm, size_t j) {
        // Column n returns to ring[0] but with u = 1 instead of 0, so the texture does not run
        // backwards across the last strip.
        const OutlinePoint& o = ring[j % n];
        const ProfilePoint& p = profile[pi];
        Vec3 pos{o.cx + o.dx * p.r, p.y, o.cz + o.dz * p.r};
        Vec3 nor{o.dx * nrm.r, nrm.y, o.dz * nrm.r};
        return Vert(m, pos, nor, {static_cast<float>(j) / n, along[pi] / total});
    };

    for (size_t s = 0; s + 1 < pc; ++s) {
        if (!segValid(s)) continue;
        V2 n0 = pointNormal(s, s), n1 = pointNormal(s + 1, s);
        // Each segment gets its own vertices, so a point shared by two segments can carry a
        // different normal in each. Columns interleave: base + 2j is the segment's start point,
        // base + 2j + 1 its end point.
        uint32_t base = static_cast<uint32_t>(m.positions.size());
        for (size_t j = 0; j <= n; ++j) {
            emit(s, n0, j);
            emit(s + 1, n1, j);
        }
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t a = base + 2 * j, b = a + 1, c = a + 2, d = a + 3;
            Tri(m, a, c, b);
            Tri(m, b, c, d);
        }
    }

    auto cap = [&](const ProfilePoint& last, float up) {
        Vec3 nor{0, up, 0};
        // One extent serves both axes, so the texture is not stretched: with cores 1 and 0.5 and r
        // = 0.25, ext is 1.25, and x = 1.25 maps to 1 while z = 0.75 maps to 0.8.
        float ext = std::max(coreX, coreZ) + last.r;
        auto uvOf = [&](Vec3 p) { return Vec2{0.5f + p.x / (2 * ext), 0.5f + p.z / (2 * ext)}; };
        uint32_t c = Vert(m, {0, last.y, 0}, nor, {0.5f, 0.5f});
        uint32_t first = static_cast<uint32_t>(m.positions.size());
        for (size_t j = 0; j < n; ++j) {
            const OutlinePoint& o = ring[j];
            Vec3 p{o.cx + o.dx * last.r, last.y, o.cz + o.dz * last.r};
            Vert(m, p, nor, uvOf(p));
        }
        // The modulo joins the last ring point to the first; flat uvs have no seam, so no repeated
        // column is needed here.
        for (uint32_t j = 0; j < n; ++j) Tri(m, c, first + j, first + (j + 1) % static_cast<uint32_t>(n));
    };
    // A first segment heading outwards has a downward normal, so its cap faces down; a last
    // segment heading inwards gives a cap facing up.
    if (pc >= 2 && capStart) cap(profile.front(), SegmentNormal(profile[0], profile[1]).y >= 0 ? 1.0f : -1.0f);
    if (pc >= 2 && capEnd) cap(profile.back(), SegmentNormal(profile[pc - 2], profile[pc - 1]).y >= 0 ? 1.0f : -1.0f);
}

void AddBox(Mesh& m, Vec3 c, Vec3 size) {
    Vec3 h = size * 0.5f;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        for (float sgn : {1.0f, -1.0f}) {
            Vec3 n = axes[a] * sgn;
            Vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            uint32_t base = static_cast<uint32_t>(m.positions.size());
            for (int k = 0; k < 4; ++k) {
                float su = (k == 1 || k == 2) ? 1.f : -1.f, sv = (k >= 2) ? 1.f : -1.f;
                // The sum is a corner of the cube from -1 to 1, stretched by the half size. Faces
                // share no corners, which gives 24 vertices with flat normals.
                Vec3 p = c + Vec3::Scale(n + u * su + v * sv, h);
                Vert(m, p, n, {su * 0.5f + 0.5f, sv * 0.5f + 0.5f});
            }
            Tri(m, base, base + 1, base + 2);
            Tri(m, base, base + 2, base + 3);
        }
    }
}

// src must not be dst itself: the vertex loop runs to src's size while dst grows. It also needs a
// normal for every position, whereas missing uvs are filled in.
void Append(Mesh& dst, const Mesh& src, const Mat4& xf) {
    // Normals go through the inverse transpose so squashed spheres keep correct shading.
    Mat4 inv = xf.Inverse();
    auto normalOf = [&](Vec3 n) {
        return Vec3{inv.at(0, 0) * n.x + inv.at(1, 0) * n.y + inv.at(2, 0) * n.z,
                    inv.at(0, 1) * n.x + inv.at(1, 1) * n.y + inv.at(2, 1) * n.z,
                    inv.at(0, 2) * n.x + inv.at(1, 2) * n.y + inv.at(2, 2) * n.z}
            .Normalized();
    };
    uint32_t base = static_cast<uint32_t>(dst.positions.size());
    for (size_t i = 0; i < src.positions.size(); ++i) {
        dst.positions.push_back(xf.MultiplyPoint(src.positions[i]));
        dst.normals.push_back(normalOf(src.normals[i]));
        dst.uvs.push_back(i < src.uvs.size() ? src.uvs[i] : Vec2{});
    }
    // A mirroring transform flips faces; keep them outward.
    float det = xf.at(0, 0) * (xf.at(1, 1) * xf.at(2, 2) - xf.at(1, 2) * xf.at(2, 1)) -
                xf.at(0, 1) * (xf.at(1, 0) * xf.at(2, 2) - xf.at(1, 2) * xf.at(2, 0)) +
                xf.at(0, 2) * (xf.at(1, 0) * xf.at(2, 1) - xf.at(1, 1) * xf.at(2, 0));
    for (size_t i = 0; i + 2 < src.indices.size(); i += 3) {
        uint32_t a = base + src.indices[i], b = base + src.indices[i + 1], c = base + src.indices[i + 2];
        if (det < 0) std::swap(b, c);
        dst.indices.insert(dst.indices.end(), {a, b, c});
    }
}

// Returns steps + 1 points, both ends included, so steps must be at least 1. Angle 0 points along
// +r and 90 along +y.
std::vector<ProfilePoint> Arc(float cr, float cy, float radius, float fromDeg, float toDeg, int steps) {
    std::vector<ProfilePoint> out;
    for (int i = 0; i <= steps; ++i) {
        float a = (fromDeg + (toDeg - fromDeg) * i / steps) * kDeg2Rad;
        float c = std::cos(a), s = std::sin(a);
        out.push_back({cr + radius * c, cy + radius * s, c, s});
    }
    return out;
}
void Extend(std::vector<ProfilePoint>& a, const std::vector<ProfilePoint>& b) { a.insert(a.end(), b.begin(), b.end()); }

Mesh Capsule(float radius, float height, int segments, int capRings) {
    Mesh m;
    // Height 2 and radius 0.5 give half = 0.5, and the sweep's segment between the two arcs
    // becomes the straight wall. At height <= 2 * radius the arcs meet in one point, that segment
    // is skipped, and a sphere is left.
    float half = std::max(0.0f, height * 0.5f - radius);
    std::vector<ProfilePoint> p = Arc(0, -half, radius, -90, 0, capRings);
    Extend(p, Arc(0, half, radius, 0, 90, capRings));
    // The division rounds down, so 24 and 26 both give 6 steps a quarter; segments must be at
    // least 4 for the ring to have points.
    AddSweep(m, 0, 0, p, segments / 4);
    return m;
}

Mesh Sphere() {
    Mesh m;
    AddSweep(m, 0, 0, Arc(0, 0, 0.5f, -90, 90, 16), 8);
    return m;
}

// A convex polygon in xy extruded along z.
void AddPrism(Mesh& m, const std::vector<Vec2>& poly, float halfZ) {
    const uint32_t n = static_cast<uint32_t>(poly.size());
    Vec2 c{};
    for (Vec2 p : poly) c = c + p * (1.0f / n);
    for (float sz : {1.0f, -1.0f}) {
        uint32_t mid = Vert(m, {c.x, c.y, sz * halfZ}, {0, 0, sz}, {0.5f, 0.5f});
        uint32_t first = static_cast<uint32_t>(m.positions.size());
        // These uvs stay in [0, 1] only for a polygon inside the unit square centred on the
        // origin.
        for (Vec2 p : poly) Vert(m, {p.x, p.y, sz * halfZ}, {0, 0, sz}, {p.x + 0.5f, p.y + 0.5f});
        for (uint32_t i = 0; i < n; ++i) Tri(m, mid, first + i, first + (i + 1) % n);
    }
    for (uint32_t i = 0; i < n; ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % n];
        Vec2 mid = (a + b) * 0.5f - c;
        Vec3 nor = Vec3{b.y - a.y, -(b.x - a.x), 0}.Normalized();
        // Pointing the normal away from the centroid lets poly run either way round: the edge from
        // (0.5, 0.5) down to (0.5, -0.5) first gives (-1, 0) and is flipped to (1, 0).
        if (nor.x * mid.x + nor.y * mid.y < 0) nor = -nor;
        uint32_t v0 = Vert(m, {a.x, a.y, halfZ}, nor, {0, 1});
        uint32_t v1 = Vert(m, {b.x, b.y, halfZ}, nor, {1, 1});
        uint32_t v2 = Vert(m, {b.x, b.y, -halfZ}, nor, {1, 0});
        uint32_t v3 = Vert(m, {a.x, a.y, -halfZ}, nor, {0, 0});
        Tri(m, v0, v1, v2);
        Tri(m, v0, v2, v3);
    }
}

}  // namespace meshgen

namespace {
using namespace meshgen;

Mesh Cylinder() {
    Mesh m;
    // The profile starts and ends on the axis, so the sweep itself makes both discs and no caps
    // are needed.
    AddSweep(m, 0, 0, {{0, -0.5f}, {0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}}, 8);
    return m;
}

Mesh Box() {
    Mesh m;
    AddBox(m, {}, {1, 1, 1});
    return m;
}

Mesh Quad() {
    Mesh m;
    for (int k = 0; k < 4; ++k) {
        float u = (k == 1 || k == 2) ? 1.f : 0.f, v = k >= 2 ? 1.f : 0.f;
        m.positions.push_back({u - 0.5f, v - 0.5f, 0});
        m.normals.push_back({0, 0, 1});
        m.uvs.push_back({u, v});
    }
    // These indices bypass Tri, so their order must itself be counter-clockwise seen from +z.
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

Mesh Plane() {
    Mesh m;
    for (int k = 0; k < 4; ++k) {
        float u = (k == 1 || k == 2) ? 1.f : 0.f, v = k >= 2 ? 1.f : 0.f;
        // z falls as v grows, which makes the same index order face +y.
        m.positions.push_back({u - 0.5f, 0, 0.5f - v});
        m.normals.push_back({0, 1, 0});
        m.uvs.push_back({u, v});
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

Mesh Ring() {
    const float R = 0.5f, r = 0.05f;
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= 12; ++i) {
        float a = i * (2 * kPi / 12);
        // Point 12 comes back to point 0, closing the tube, and the explicit normals keep that
        // joint smooth.
        p.push_back({R + r * std::cos(a), r * std::sin(a), std::cos(a), std::sin(a)});
    }
    Mesh flat, m;
    AddSweep(flat, 0, 0, p, 12);
    // The sweep turns around y; this rotation lays the ring's axis along z.
    Append(m, flat, Mat4::TRS({}, Quat::AngleAxis(90, {1, 0, 0}), {1, 1, 1}));
    return m;
}

}  // namespace

void RegisterProceduralMeshes() {
    static bool done = false;
    // Renderer start-up calls this on each initialisation, so a restart must not register the
    // names again.
    if (done) return;
    done = true;
    MeshLibrary::Register("box", Box);
    MeshLibrary::Register("sphere", Sphere);
    MeshLibrary::Register("cylinder", Cylinder);
    MeshLibrary::Register("capsule", [] { return Capsule(0.5f, 2.0f); });
    MeshLibrary::Register("quad", Quad);
    MeshLibrary::Register("plane", Plane);
    MeshLibrary::Register("ring", Ring);
}

}  // namespace orb
