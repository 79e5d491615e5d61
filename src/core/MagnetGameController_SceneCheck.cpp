// The scene check of the controller: the game stays sound only if every magnet a player can end up
// holding has a tray slot, the solo level table exists, and the clips the collision and the match
// start pick from are there. Read from the objects the scene file builds.
#include <algorithm>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "platform/GameObject.h"
#include "platform/SceneLoader.h"
#include "platform/ui/Button.h"

namespace orb {

void MagnetGameController::CheckScene(const BuiltScene& scene, std::vector<std::string>& errors) {
    const std::vector<MagnetGameController*> controllers = scene.All<MagnetGameController>();
    if (controllers.empty()) return;  // not a game scene
    const MagnetGameController& mc = *controllers.front();
    const std::string where = scene.scene.file + ": " + mc.gameObject()->Path() + "/components/MagnetGameController/";

    // The most magnets a match can deal: a match settings screen's own count, or a button that sets one.
    int offeredMax = MatchSettings::kDefaultMagnets;  // when no button is touched
    for (const MatchSettings* ms : scene.All<MatchSettings>()) offeredMax = std::max(offeredMax, ms->noOfMagnets);
    for (const Button* b : scene.All<Button>())
        for (const UIBinding& call : b->onClick)
            if (call.Matches("MatchSettings", "SetMagnets") && call.arg.is_number_integer())
                offeredMax = std::max(offeredMax, call.arg.get<int>());

    int levelMax = 0;
    const std::vector<GameManager*> managers = scene.All<GameManager>();
    if (managers.empty()) {
        errors.push_back(scene.scene.file + ": the scene has a MagnetGameController but no GameManager");
    } else {
        const GameManager& gm = *managers.front();
        const std::string levels = scene.scene.file + ": " + gm.gameObject()->Path() + "/components/GameManager/levels";
        if (gm.levels.empty()) errors.push_back(levels + ": the level table is empty");
        for (size_t k = 0; k < gm.levels.size(); ++k) {
            const int n = gm.levels[k].numberOfMagnets;
            if (n < 1) errors.push_back(levels + "/" + std::to_string(k) + "/numberOfMagnets: a level needs at least one magnet");
            levelMax = std::max(levelMax, n);
        }
    }

    auto need = [&](const char* field, size_t have, size_t want, const std::string& why) {
        if (have < want)
            errors.push_back(where + field + ": has " + std::to_string(have) + ", needs at least " + std::to_string(want) +
                             " (" + why + ")");
    };
    const std::string offered = "a player can win back all " + std::to_string(offeredMax) + " magnets of a match";
    need("userMagnetPlaces", mc.userMagnetPlaces.size(), static_cast<size_t>(levelMax), "the largest solo level");
    need("userMagnetPlaces", mc.userMagnetPlaces.size(), static_cast<size_t>(offeredMax), offered);
    need("secondMagnetPlaces", mc.secondMagnetPlaces.size(), static_cast<size_t>(offeredMax), offered);
    need("secondMagnetPlaces", mc.secondMagnetPlaces.size(), 2, "the computer draws among at least two slots");
    need("userMagnets", mc.userMagnets.size(), static_cast<size_t>(levelMax), "the largest solo level");
    need("userMagnets", mc.userMagnets.size(), static_cast<size_t>(offeredMax / 2), "templates dealt to each player");
    need("CollideSounds", mc.CollideSounds.size(), 1, "a collision plays one of them");
    need("betSounds", mc.betSounds.size(), 2, "the match start picks entry 0 or 1");
}

}  // namespace orb
