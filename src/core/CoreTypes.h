#pragma once
namespace orb {
// Registers the game's core component types and meshes with the TypeRegistry (one line a type) and their scene checks. Idempotent.
void RegisterCoreTypes();
}  // namespace orb
