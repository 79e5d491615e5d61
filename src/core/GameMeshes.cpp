#include "core/GameMeshes.h"

#include <cmath>

#include "platform/Mesh.h"
#include "platform/render/ProceduralMeshes.h"

namespace orb {
namespace {
using namespace meshgen;

// 7.2 x 9.2 with tight corners: the computer drops anywhere in 6.8 x 8.8, and every such point,
// corners included, has to land on the flat top rather than on the rounded rim.
Mesh Board() {
    const float halfX = 3.6f, halfZ = 4.6f;
    const float corner = 0.3f, thick = 0.3f, edge = 0.09f, foot = 0.05f;
    std::vector<ProfilePoint> p{{0, -thick, 0, -1}, {corner - foot, -thick, 0, -1}};
    Extend(p, Arc(corner - foot, -thick + foot, foot, -90, 0, 3));
    Extend(p, Arc(corner - edge, -edge, edge, 0, 90, 6));
    p.push_back({0, 0, 0, 1});
    Mesh m;
    AddSweep(m, halfX - corner, halfZ - corner, p, 8, true, true);
    return m;
}

Mesh Tray() {
    const float outer = 0.55f, wall = 0.09f, rim = 0.16f, base = 0.06f, lip = 0.035f;
    const float inner = outer - wall;
    std::vector<ProfilePoint> p{{0, -base, 0, -1}, {outer - lip, -base, 0, -1}};
    Extend(p, Arc(outer - lip, -base + lip, lip, -90, 0, 3));
    Extend(p, Arc(outer - lip, rim - lip, lip, 0, 90, 4));
    // Over the rim and down the inside wall: the inner face looks toward the groove.
    for (const ProfilePoint& q : Arc(inner + lip, rim - lip, lip, 90, 180, 4)) p.push_back(q);
    for (const ProfilePoint& q : Arc(inner - lip, lip, lip, 0, -90, 3)) p.push_back({q.r, q.y, -q.nr, -q.ny});
    p.push_back({0, 0, 0, 1});
    Mesh m;
    AddSweep(m, 3.2f - outer, 0, p, 8);
    return m;
}

Mesh Magnet() {
    const float R = 0.25f, H = 0.12f, b = 0.05f;
    std::vector<ProfilePoint> p{{0, -H, 0, -1}, {R - b, -H, 0, -1}};
    Extend(p, Arc(R - b, -H + b, b, -90, 0, 4));
    Extend(p, Arc(R - b, H - b, b, 0, 90, 5));
    // A groove ring on the face, so a magnet still reads as one when seen from straight above.
    p.push_back({0.175f, H});
    p.push_back({0.175f, H});
    p.push_back({0.155f, H - 0.022f});
    p.push_back({0.155f, H - 0.022f});
    p.push_back({0.135f, H});
    p.push_back({0.135f, H});
    p.push_back({0.07f, H + 0.008f});
    p.push_back({0, H + 0.01f, 0, 1});
    Mesh m;
    AddSweep(m, 0, 0, p, 8);
    return m;
}

Mat4 Segment(Vec3 a, Vec3 b) {
    Vec3 d = b - a;
    Vec3 dir = d.Normalized();
    Vec3 axis = Vec3::Cross({0, 1, 0}, dir);
    float s = axis.Length();
    Quat q = s > 1e-6f ? Quat::AngleAxis(std::atan2(s, dir.y) * kRad2Deg, axis) : (dir.y < 0 ? Quat::AngleAxis(180, {1, 0, 0}) : Quat{});
    return Mat4::TRS((a + b) * 0.5f, q, {1, 1, 1});
}

void AddLimb(Mesh& m, Vec3 a, Vec3 b, float r) {
    float len = Vec3::Distance(a, b);
    Append(m, Capsule(r, len + 2 * r, 16, 4), Segment(a, b));
}

constexpr float kFingerR = 0.065f;

Mesh HandBody() {
    Mesh m;
    Mesh sphere = Sphere();
    // Palm: a squashed ball just above the grip point.
    Append(m, sphere, Mat4::TRS({0, 0.5f, 0}, {}, {0.62f, 0.34f, 0.64f}));
    // Thumb on the -z side, curling under toward the grip.
    AddLimb(m, {0.06f, 0.46f, -0.24f}, {0.09f, 0.24f, -0.34f}, 0.075f);
    AddLimb(m, {0.09f, 0.24f, -0.34f}, {0.06f, 0.05f, -0.29f}, 0.07f);
    // Cuff: a rounded band around the wrist, tipped back toward -z.
    std::vector<ProfilePoint> cuff{{0, -0.09f, 0, -1}, {0.2f, -0.09f, 0, -1}};
    Extend(cuff, Arc(0.2f, -0.05f, 0.04f, -90, 90, 6));
    cuff.push_back({0, -0.01f, 0, 1});
    Mesh band;
    AddSweep(band, 0, 0, cuff, 6);
    Append(m, band, Mat4::TRS({0, 0.78f, -0.1f}, Quat::AngleAxis(-25, {1, 0, 0}), {1, 1, 1}));
    Append(m, Capsule(0.145f, 0.6f, 16, 4), Mat4::TRS({0, 1.0f, -0.22f}, Quat::AngleAxis(-25, {1, 0, 0}), {1, 1, 1}));
    return m;
}

Mesh Hand() {
    Mesh m = HandBody();
    // Four fingers along the +z side: down and out to the knuckle, then curled back to the grip.
    const float xs[4] = {-0.2f, -0.067f, 0.067f, 0.2f};
    const float reach[4] = {0.0f, 0.03f, 0.02f, -0.02f};
    for (int i = 0; i < 4; ++i) {
        float x = xs[i];
        Vec3 base{x, 0.44f, 0.24f}, knuckle{x * 1.05f, 0.22f + reach[i], 0.36f}, tip{x * 0.95f, 0.05f, 0.29f};
        AddLimb(m, base, knuckle, kFingerR);
        AddLimb(m, knuckle, tip, kFingerR * 0.95f);
    }
    return m;
}

Mesh Finger() {
    Mesh m;
    AddLimb(m, {0, 0, 0}, {0, -(0.34f - kFingerR), 0}, kFingerR);
    return m;
}

Mesh MarkerArrow() {
    const float R = 0.34f, w = 0.035f, half = 0.02f;
    const int steps = 10;
    const float span = 80 * kDeg2Rad, head = 22 * kDeg2Rad;
    Mesh m;
    auto at = [](float a, float r) { return Vec2{r * std::cos(a), r * std::sin(a)}; };
    for (int k = 0; k < 3; ++k) {
        float a0 = k * (2 * kPi / 3);
        for (int i = 0; i < steps; ++i) {
            float t0 = a0 + span * i / steps, t1 = a0 + span * (i + 1) / steps;
            AddPrism(m, {at(t0, R - w), at(t1, R - w), at(t1, R + w), at(t0, R + w)}, half);
        }
        float e = a0 + span;
        AddPrism(m, {at(e, R - 2.4f * w), at(e + head, R), at(e, R + 2.4f * w)}, half);
    }
    return m;
}

}  // namespace

void RegisterGameMeshes() {
    static bool done = false;
    if (done) return;
    done = true;
    MeshLibrary::Register("board", Board);
    MeshLibrary::Register("tray", Tray);
    MeshLibrary::Register("magnet", Magnet);
    MeshLibrary::Register("hand", Hand);
    MeshLibrary::Register("hand_palm", HandBody);
    MeshLibrary::Register("hand_finger", Finger);
    MeshLibrary::Register("marker_arrow", MarkerArrow);
}

}  // namespace orb
