/*
 * Supplies the identity, data folder, scene list and boot options that a program running the game
 * starts from.
 */
#include "game/Product.h"

#include <cstdlib>

#include "game/GameTypes.h"
#include "platform/Assets.h"
#include "platform/Product.h"
#include "platform/Settings.h"

namespace orb::game {

void Identify() {
    Product::name = kName;
    Product::article = "an";
    Product::command = kCommand;
}

std::string DataDir(const std::string& flag) {
    if (!flag.empty()) return flag;
    // A variable that is set but empty counts as unset and falls through to the default.
    if (const char* e = std::getenv(kDataDirEnv); e && *e) return e;
    return Settings::DefaultDataDir(kDataFolder);
}

std::vector<std::string> DefaultScenes() { return {AssetPath("scenes/game.json")}; }

BootOptions GameBoot() {
    BootOptions o;
    o.scenes = DefaultScenes();
    o.registerTypes = &RegisterGameTypes;
    return o;
}

}  // namespace orb::game
