/*
 * Starts a quarter-second tween to full size each time the component is enabled.
 */
#include "results/ScaleOnEnable.h"

#include "platform/Tween.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(ScaleOnEnable, Component)

void ScaleOnEnable::Reflect(TypeBuilder<ScaleOnEnable>&) {}

void ScaleOnEnable::OnEnable() { Tweens::Scale(transform(), Vec3{1, 1, 1}, kSeconds); }

}  // namespace orb
