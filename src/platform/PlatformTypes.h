#pragma once
namespace orb {
// Registers every engine component type with the TypeRegistry. Each module adds its own
// Register...Types() call here; one explicit list, no static-initialisation tricks.
void RegisterPlatformTypes();
}  // namespace orb
