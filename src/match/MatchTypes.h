#pragma once
namespace orb {
// Registers the match flow's component types with the TypeRegistry (one line a type) and their scene checks. Idempotent.
void RegisterMatchTypes();
}  // namespace orb
