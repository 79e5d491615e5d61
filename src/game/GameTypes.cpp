/*
 * Runs the registrations of the four folders in turn, so GameBoot can pass one function.
 */
#include "game/GameTypes.h"

#include "core/CoreTypes.h"
#include "match/MatchTypes.h"
#include "menus/MenuTypes.h"
#include "results/ResultTypes.h"

namespace orb {

void RegisterGameTypes() {
    RegisterCoreTypes();
    RegisterMatchTypes();
    RegisterMenuTypes();
    RegisterResultTypes();
}

}  // namespace orb
