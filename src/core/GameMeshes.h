#pragma once
// The game's own meshes, built by code from the engine's mesh helpers. Local units, y up, as the
// engine's basic shapes are.
//
//   "board"     rounded low slab; its TOP face is at local y = 0 and covers x in [-3.6, 3.6],
//               z in [-4.6, 4.6]; 0.3 thick below that. Place the object at y = -0.35 for a board
//               top at world y = -0.35. The face is flat, so it also serves as the "Area" MeshCollider.
//   "tray"      long shallow tray: 6.4 along x, 1.1 along z, its floor at local y = 0 (magnets sit on
//               it), rim 0.16 above the floor, base 0.06 below it
//   "magnet"    chunky rounded puck, 0.5 across, 0.24 tall, centred, with a shallow groove ring on top
//   "hand"      cartoon glove: palm, four curled fingers and a thumb, cuff above. The origin is the grip
//               point between the fingertips (a hand moved onto a magnet's position grabs it); the palm
//               is above it and the cuff and forearm stub point up and toward -z. About 1.3 tall.
//   "hand_palm" the same glove without fingers (palm, thumb stub and cuff), same origin
//   "hand_finger" one finger for posed hands: base at the origin, hanging along -y, 0.34 long
//   "marker_arrow" three curved arrows around a circle of radius 0.34 in the xy plane, 0.04 thick; it
//               spins about local z. The drop marker lays both on the board by a 90 degree turn about x.

namespace orb {

// Idempotent; registers every mesh above with MeshLibrary (built lazily on first Get).
void RegisterGameMeshes();

}  // namespace orb
