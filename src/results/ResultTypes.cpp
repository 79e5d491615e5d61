/*
 * Makes the result components known to the type registry by name list and hooks the
 * screenshot-name check into the scene loader, so a new result component needs its own line here
 * to be registered.
 */
#include "results/ResultTypes.h"

#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"
#include "results/NoteScript.h"
#include "results/ResultShare.h"
#include "results/ScaleOnEnable.h"
#include "platform/Reflect.h"
#include "platform/SceneLoader.h"

namespace orb {

void RegisterResultTypes() {
    TypeRegistry::Add(LevelCompleteScript::StaticType());
    TypeRegistry::Add(LevelCompleteForTwoPlayer::StaticType());
    TypeRegistry::Add(NoteScript::StaticType());
    TypeRegistry::Add(ResultShare::StaticType());
    TypeRegistry::Add(ScaleOnEnable::StaticType());
    SceneLoader::AddBuiltCheck(&ResultShare::CheckScene);
}

}  // namespace orb
