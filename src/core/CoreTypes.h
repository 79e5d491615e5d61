#pragma once
namespace orb {
// Registers the game's core component types with the TypeRegistry (one line a type), its meshes,
// its scene checks and the attraction field's place in the frame. Idempotent.
void RegisterCoreTypes();
}  // namespace orb
