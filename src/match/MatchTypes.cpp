/*
 * Adds two component types, CountdownTimer and CPUPlayer, to the shared type registry when called.
 */
#include "match/MatchTypes.h"

#include "match/CPUPlayer.h"
#include "match/CountdownTimer.h"
#include "platform/Reflect.h"

namespace orb {

void RegisterMatchTypes() {
    TypeRegistry::Add(CountdownTimer::StaticType());
    TypeRegistry::Add(CPUPlayer::StaticType());
}

}  // namespace orb
