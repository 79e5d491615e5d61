/*
 * Registers Light as a component and exposes its fields by name, so reflection can reach them.
 */
#include "platform/render/Light.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Light, Component)
void Light::Reflect(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength);
}

}  // namespace orb
