/*
 * Feeds the engine's registries at start-up: the meshes, the component types, and two content
 * checks that read a scene's raw JSON and append messages to an error list. Both checks visit the
 * nodes through ForEachNode, which also descends into included files, and look components up with
 * ComponentOf. CheckGameContent first gathers figures from the whole tree and compares them only
 * afterwards, because a button may come later in the tree than the controller it affects.
 * RegisterGameTypes is the entry point; everything else here is private to the file.
 */
#include "core/GameTypes.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/ClampToMesh.h"
#include "core/GameManager.h"
#include "core/GameMeshes.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "match/CPUPlayer.h"
#include "match/CountdownTimer.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"
#include "menus/AdsHandler.h"
#include "menus/CoinsKeeper.h"
#include "menus/LoadingHandler.h"
#include "menus/LocalAdsBanner.h"
#include "menus/RemoveBannerOnAwake.h"
#include "menus/RewardedVideoAdsSingle.h"
#include "menus/ShopSystem.h"
#include "menus/privacy.h"
#include "results/NoteScript.h"
#include "results/ResultShare.h"
#include "results/ScaleOnEnable.h"
#include "platform/Reflect.h"
#include "platform/SceneLoader.h"
#include "platform/services/ScreenCapture.h"

namespace orb {

namespace {

// Every object node of a scene file and its includes, depth first, with its JSON path.
void ForEachNode(const SceneFile& f, const std::function<void(const Json&, const std::string&)>& fn) {
    // Held in a std::function so that the lambda can call itself for the children. A node that is
    // not an object is skipped together with whatever lies below it.
    std::function<void(const Json&, const std::string&)> walk = [&](const Json& n, const std::string& path) {
        if (!n.is_object()) return;
        fn(n, path);
        if (n.contains("children") && n["children"].is_array())
            for (size_t k = 0; k < n["children"].size(); ++k) walk(n["children"][k], path + "/children/" + SceneLoader::NodeSegment(k, n["children"][k]));
    };
    // The path grows as the walk descends: a child of a top-level object gets the file name, ":
    // /objects/", the parent's segment, "/children/" and its own segment.
    if (f.json.contains("objects") && f.json["objects"].is_array())
        for (size_t k = 0; k < f.json["objects"].size(); ++k) walk(f.json["objects"][k], f.file + ": /objects/" + SceneLoader::NodeSegment(k, f.json["objects"][k]));
    // Paths from an include start with that include's own file name, so an error points at the
    // file that holds the node. Includes come after the scene's own objects.
    for (const auto& inc : f.includes) ForEachNode(*inc, fn);
}

// Returns a pointer into the node's own JSON, so it is good only while the scene file is alive and
// unchanged. Null means that the node has no such component; the kind of JSON found under the name
// is not checked.
const Json* ComponentOf(const Json& node, const char* type) {
    if (!node.contains("components") || !node["components"].is_object()) return nullptr;
    auto it = node["components"].find(type);
    return it == node["components"].end() ? nullptr : &*it;
}

// A missing field and one that is not an array both count as 0, so they fail a minimum just as an
// empty list does. Null entries inside the array are counted too.
size_t ArraySize(const Json& comp, const char* field) {
    auto it = comp.find(field);
    return (it != comp.end() && it->is_array()) ? it->size() : 0;
}

// The game stays sound only if every magnet a player can end up holding has a tray slot, the solo
// level table exists, and the clips the collision and match start pick from are there.
void CheckGameContent(const SceneFile& scene, std::vector<std::string>& errors) {
    // The first controller and the first manager in walk order are the ones checked. Since the
    // scene's own objects are walked first, they win over those from includes.
    const Json* controller = nullptr;
    std::string controllerPath;
    const Json* manager = nullptr;
    std::string managerPath;
    int offeredMax = MatchSettings::kDefaultMagnets;  // when no button is touched
    ForEachNode(scene, [&](const Json& node, const std::string& path) {
        if (const Json* c = ComponentOf(node, "MagnetGameController"); c && !controller) {
            controller = c;
            controllerPath = path + "/components/MagnetGameController";
        }
        if (const Json* g = ComponentOf(node, "GameManager"); g && !manager) {
            manager = g;
            managerPath = path + "/components/GameManager";
        }
        // The match size written in the scene competes with the default and the button arguments.
        // The maximum is kept, so a smaller value here does not lower what the trays must hold.
        if (const Json* ms = ComponentOf(node, "MatchSettings")) {
            auto it = ms->find("noOfMagnets");
            if (it != ms->end() && it->is_number_integer()) offeredMax = std::max(offeredMax, it->get<int>());
        }
        // A button counts when one of its onClick calls is SetMagnets with an integer argument.
        // Starting from 10, say, buttons for 8, 12 and 20 raise offeredMax to 20.
        if (const Json* b = ComponentOf(node, "Button")) {
            auto it = b->find("onClick");
            if (it != b->end() && it->is_array())
                for (const Json& call : *it)
                    if (call.is_object() && call.value("method", "") == "SetMagnets" && call.contains("arg") &&
                        call["arg"].is_number_integer())
                        offeredMax = std::max(offeredMax, call["arg"].get<int>());
        }
    });
    if (!controller) return;  // not a game scene

    // Stays 0 when there is no manager or the table is empty. The solo minimums below then pass,
    // and only the cause itself is reported.
    int levelMax = 0;
    if (!manager) {
        errors.push_back(scene.file + ": the scene has a MagnetGameController but no GameManager");
    } else {
        auto it = manager->find("levels");
        if (it == manager->end() || !it->is_array() || it->empty()) {
            errors.push_back(managerPath + "/levels: the level table is empty");
        } else {
            for (size_t k = 0; k < it->size(); ++k) {
                const Json& lv = (*it)[k];
                // A missing or non-integer count reads as 0 and so is reported by the test below,
                // like a written 0.
                int n = lv.is_object() && lv.contains("numberOfMagnets") && lv["numberOfMagnets"].is_number_integer()
                            ? lv["numberOfMagnets"].get<int>()
                            : 0;
                if (n < 1) errors.push_back(managerPath + "/levels/" + std::to_string(k) + "/numberOfMagnets: a level needs at least one magnet");
                // Because the maximum starts from 0, a negative count cannot make levelMax
                // negative, which would become a huge number in the casts to size_t below.
                levelMax = std::max(levelMax, n);
            }
        }
    }

    // Adds one error when the list is too short; an exact fit passes. With 8 entries and 10
    // wanted, the text reads "has 8, needs at least 10" and then the reason.
    auto need = [&](const char* field, size_t have, size_t want, const std::string& why) {
        if (have < want)
            errors.push_back(controllerPath + "/" + field + ": has " + std::to_string(have) + ", needs at least " +
                             std::to_string(want) + " (" + why + ")");
    };
    const size_t firstTray = ArraySize(*controller, "userMagnetPlaces");
    const size_t secondTray = ArraySize(*controller, "secondMagnetPlaces");
    const size_t magnets = ArraySize(*controller, "userMagnets");
    const std::string offered = "a player can win back all " + std::to_string(offeredMax) + " magnets of a match";
    // The same list is tested once for solo and once for matches, so that the message names the
    // reason. A list too short for both gives two errors.
    need("userMagnetPlaces", firstTray, static_cast<size_t>(levelMax), "the largest solo level");
    need("userMagnetPlaces", firstTray, static_cast<size_t>(offeredMax), offered);
    need("secondMagnetPlaces", secondTray, static_cast<size_t>(offeredMax), offered);
    need("secondMagnetPlaces", secondTray, 2, "the computer draws among at least two slots");
    need("userMagnets", magnets, static_cast<size_t>(levelMax), "the largest solo level");
    // Half is enough here because the templates serve both players. A match of 20 needs 10
    // templates, yet 20 slots in either tray, since one player may end up with all of them.
    need("userMagnets", magnets, static_cast<size_t>(offeredMax / 2), "templates dealt to each player");
    need("CollideSounds", ArraySize(*controller, "CollideSounds"), 1, "a collision plays one of them");
    need("betSounds", ArraySize(*controller, "betSounds"), 2, "the match start picks entry 0 or 1");
}

// A results screen captures under its screenshotFileName in the data folder: a name the capture
// refuses (one of the game's own files, "", "..") means a share that never works.
void CheckScreenshotNames(const SceneFile& scene, std::vector<std::string>& errors) {
    ForEachNode(scene, [&](const Json& node, const std::string& path) {
        // Both results screens use the same field name. A node carrying both components is tested
        // for each.
        for (const char* type : {"LevelCompleteScript", "LevelCompleteForTwoPlayer"}) {
            const Json* c = ComponentOf(node, type);
            if (!c) continue;
            auto it = c->find("screenshotFileName");
            // A name that is absent or not a string is passed over without an error; only a
            // written name is judged.
            if (it == c->end() || !it->is_string()) continue;
            const std::string name = it->get<std::string>();
            // SafeFileName answers with an empty string for a refused name. The message quotes at
            // most the first 80 bytes, which keeps a very long name from swamping it.
            if (ScreenCapture::SafeFileName(name).empty())
                errors.push_back(path + "/components/" + type + "/screenshotFileName: \"" + name.substr(0, 80) +
                                 "\" is refused as a screenshot name (empty, a folder, or one of the game's own files)");
        }
    });
}

}  // namespace

// A new component type needs its header included above and a line in this list. The type and mesh
// registrations run again on a repeated call, unlike the content checks at the end.
void RegisterGameTypes() {
    RegisterGameMeshes();
    TypeRegistry::Add(GameManager::StaticType());
    TypeRegistry::Add(MagnetGameController::StaticType());
    TypeRegistry::Add(Magnet::StaticType());
    TypeRegistry::Add(MatchSettings::StaticType());
    TypeRegistry::Add(ClampToMesh::StaticType());
    TypeRegistry::Add(CountdownTimer::StaticType());
    TypeRegistry::Add(CPUPlayer::StaticType());
    TypeRegistry::Add(LevelCompleteScript::StaticType());
    TypeRegistry::Add(LevelCompleteForTwoPlayer::StaticType());
    TypeRegistry::Add(AdsHandler::StaticType());
    TypeRegistry::Add(CoinsKeeper::StaticType());
    TypeRegistry::Add(LoadingHandler::StaticType());
    TypeRegistry::Add(LocalAdsBanner::StaticType());
    TypeRegistry::Add(RemoveBannerOnAwake::StaticType());
    TypeRegistry::Add(RewardedVideoAdsSingle::StaticType());
    TypeRegistry::Add(ShopSystem::StaticType());
    TypeRegistry::Add(privacy::StaticType());
    TypeRegistry::Add(NoteScript::StaticType());
    TypeRegistry::Add(ResultShare::StaticType());
    TypeRegistry::Add(ScaleOnEnable::StaticType());

    // Keeps a second call from handing the same two checks to SceneLoader again. It is a plain
    // bool without a lock, so calls must not overlap on different threads.
    static bool checksAdded = false;
    if (!checksAdded) {
        checksAdded = true;
        SceneLoader::AddContentCheck(CheckGameContent);
        SceneLoader::AddContentCheck(CheckScreenshotNames);
    }
}

}  // namespace orb
