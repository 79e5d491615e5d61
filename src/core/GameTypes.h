#pragma once
namespace orb {
// Registers every game component type with the TypeRegistry: one explicit list, one line a type.
void RegisterGameTypes();
}  // namespace orb
