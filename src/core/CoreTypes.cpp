/*
 * Makes the core components, meshes and attraction system known to the engine in one call at boot.
 */
#include "core/CoreTypes.h"

#include "core/AttractionField.h"
#include "core/ClampToMesh.h"
#include "core/GameManager.h"
#include "core/GameMeshes.h"
#include "core/Magnet.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "platform/Reflect.h"
#include "platform/SceneLoader.h"

namespace orb {

void RegisterCoreTypes() {
    RegisterGameMeshes();
    // Needed before the first frame begins: a system added mid-frame would miss that frame's
    // FixedStep, leaving the magnets' summed forces undelivered.
    AttractionField::Install();
    TypeRegistry::Add(GameManager::StaticType());
    TypeRegistry::Add(MagnetGameController::StaticType());
    TypeRegistry::Add(Magnet::StaticType());
    TypeRegistry::Add(MatchSettings::StaticType());
    TypeRegistry::Add(ClampToMesh::StaticType());
    SceneLoader::AddBuiltCheck(&MagnetGameController::CheckScene);
}

}  // namespace orb
