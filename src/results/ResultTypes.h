#pragma once
namespace orb {
// Registers the result screens' component types with the TypeRegistry (one line a type) and their scene checks. Idempotent.
void RegisterResultTypes();
}  // namespace orb
