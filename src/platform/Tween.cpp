// Placeholder until the tween engine lands.
#include "platform/Tween.h"
namespace orb {
namespace Tweens {
void Update(float) {}
int Running() { return 0; }
void Clear() {}
int Kill(GameObject*, bool) { return 0; }
}  // namespace Tweens
}  // namespace orb
