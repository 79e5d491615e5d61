#pragma once
// The basic meshes, built by code, and the helpers a game builds its own shapes from (it registers
// them with MeshLibrary). All are in local units, y up, counter-clockwise front faces, unit normals,
// uvs in [0, 1].
//
//   "box"       unit cube centred on the origin
//   "sphere"    radius 0.5, centred
//   "cylinder"  radius 0.5, height 1 along y, centred (note: CylinderCollider's default height is 2)
//   "capsule"   radius 0.5, height 2 end to end along y, centred (matches CapsuleCollider's defaults)
//   "quad"      1 x 1 in the xy plane facing +z (a sprite-like card)
//   "plane"     1 x 1 in the xz plane facing +y (scale it to the size wanted)
//   "ring"      torus in the xy plane facing +z: radius 0.5 to the tube centre, tube radius 0.05
#include "platform/Mesh.h"

namespace orb {

// Idempotent; registers every mesh above with MeshLibrary (built lazily on first Get).
void RegisterProceduralMeshes();

namespace meshgen {
// A profile point of a swept surface: distance from the sweep axis (or from the rounded rectangle's
// core) and height. An explicit profile normal (nr, ny) may be given; zero means "work it out".
// A point repeated twice makes a crease.
struct ProfilePoint {
    float r, y;
    float nr = 0, ny = 0;
};
// Sweeps the profile around a rounded rectangle whose corner arcs are centred at (+-coreX, +-coreZ);
// coreX = coreZ = 0 gives a surface of revolution. The caps close the first / last ring with a flat fan
// (needed when a rounded rectangle's profile ends at r = 0, whose core is then still open).
void AddSweep(Mesh& m, float coreX, float coreZ, const std::vector<ProfilePoint>& profile, int segmentsPerCorner,
              bool capStart = false, bool capEnd = false);
void AddBox(Mesh& m, Vec3 centre, Vec3 size);
// True for a triangle without area (coincident or collinear corners); the generators emit none.
bool Degenerate(Vec3 a, Vec3 b, Vec3 c);
// A convex polygon in the xy plane extruded to z in [-halfZ, halfZ].
void AddPrism(Mesh& m, const std::vector<Vec2>& poly, float halfZ);
// Profile points on a circular arc centred at (cr, cy), from one angle to another in degrees, with
// the arc's own normals; `steps` segments.
std::vector<ProfilePoint> Arc(float cr, float cy, float radius, float fromDeg, float toDeg, int steps);
void Extend(std::vector<ProfilePoint>& a, const std::vector<ProfilePoint>& b);
// Appends src transformed by the matrix (normals by its rotation part; the matrix must be rigid or
// uniformly scaled).
void Append(Mesh& dst, const Mesh& src, const Mat4& xf);
Mesh Capsule(float radius, float height, int segments = 24, int capRings = 8);
Mesh Sphere();  // the "sphere" above
}  // namespace meshgen

}  // namespace orb
