#pragma once
namespace orb {
// Every game component type, each folder registering its own: core, then the match flow, the menus
// and the result screens. Idempotent.
void RegisterGameTypes();
}  // namespace orb
