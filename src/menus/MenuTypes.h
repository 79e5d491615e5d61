#pragma once
namespace orb {
// Registers the menus' component types with the TypeRegistry (one line a type) and their scene checks. Idempotent.
void RegisterMenuTypes();
}  // namespace orb
