#pragma once
// The meshes the game draws and collides with, built by code. All are in local units, y up,
// counter-clockwise front faces, unit normals, uvs in [0, 1].
//
//   "box"       unit cube centred on the origin
//   "sphere"    radius 0.5, centred
//   "cylinder"  radius 0.5, height 1 along y, centred (note: CylinderCollider's default height is 2)
//   "capsule"   radius 0.5, height 2 end to end along y, centred (matches CapsuleCollider's defaults)
//   "quad"      1 x 1 in the xy plane facing +z (a sprite-like card)
//   "plane"     1 x 1 in the xz plane facing +y (scale it to the size wanted)
//   "board"     rounded low slab; its TOP face is at local y = 0 and covers x in [-3.4, 3.4],
//               z in [-4.4, 4.4]; 0.3 thick below that. Place the object at y = -0.35 for a board
//               top at world y = -0.35. The face is flat, so it also serves as the "Area" MeshCollider.
//   "tray"      long shallow tray: 6.4 along x, 1.1 along z, its floor at local y = 0 (magnets sit on
//               it), rim 0.16 above the floor, base 0.06 below it
//   "magnet"    chunky rounded puck, 0.5 across, 0.24 tall, centred, with a shallow groove ring on top
//   "hand"      cartoon glove: palm, four curled fingers and a thumb, cuff above. The origin is the grip
//               point between the fingertips (a hand moved onto a magnet's position grabs it); the palm
//               is above it and the cuff and forearm stub point up and toward -z. About 1.3 tall.
//   "hand_palm" the same glove without fingers (palm, thumb stub and cuff), same origin
//   "hand_finger" one finger for posed hands: base at the origin, hanging along -y, 0.34 long
//   "ring"      torus in the xy plane facing +z: radius 0.5 to the tube centre, tube radius 0.05
//   "marker_arrow" three curved arrows around a circle of radius 0.34 in the xy plane, 0.04 thick; it
//               spins about local z. The drop marker lays both on the board by a 90 degree turn about x.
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
// Appends src transformed by the matrix (normals by its rotation part; the matrix must be rigid or
// uniformly scaled).
void Append(Mesh& dst, const Mesh& src, const Mat4& xf);
Mesh Capsule(float radius, float height, int segments = 24, int capRings = 8);
}  // namespace meshgen

}  // namespace orb
