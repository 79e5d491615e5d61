#pragma once
// The product around the game: its name, where a player's data lives and which scenes it ships.
// Everything that runs the game (the executable, self-play, benchmarks) takes these from here.
#include <string>
#include <vector>

#include "platform/Boot.h"

namespace orb::game {

inline constexpr const char* kName = "Orbello";
inline constexpr const char* kCommand = "orbello";
// Folder of the player's data under the platform's data home, and the variable that overrides it.
inline constexpr const char* kDataFolder = "orbello";
inline constexpr const char* kDataDirEnv = "ORBELLO_DATA_DIR";

// Tells the engine the product's name for its messages. Call first thing in main.
void Identify();
// Folder of the player's data: `flag` (--data-dir) when given, else $ORBELLO_DATA_DIR, else the
// platform's default (created if missing).
std::string DataDir(const std::string& flag);
// The scenes of the build, by index; index 0 is the game scene.
std::vector<std::string> DefaultScenes();
// Boot options for the game: its types and its scenes, seed 1, the store in memory. Callers set the
// rest (seed, store folder, screen, their own step before the scene).
BootOptions GameBoot();

}  // namespace orb::game
