#pragma once
// Internal: the contact algorithm for two compound shapes of one child each (a collider set off its
// body's origin, as every magnet's is). Not for game code.
#include <btBulletCollisionCommon.h>

namespace orb::detail {

// Takes over compound-against-compound pairs in `dispatcher`: a pair of one-child compounds gets the
// one-child algorithm, any other pair Bullet's own, as before.
void UseOneChildCompoundPairs(btCollisionDispatcher& dispatcher);

}  // namespace orb::detail
