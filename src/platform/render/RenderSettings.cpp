/*
 * Exposes the scene's ambient light and shadow reach to the type builder, pairing each field's
 * string name with its member pointer.
 */
#include "platform/render/RenderSettings.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(RenderSettings, Component)
void RenderSettings::Reflect(TypeBuilder<RenderSettings>& t) {
    t.Field("ambientSky", &RenderSettings::ambientSky)
        .Field("ambientGround", &RenderSettings::ambientGround)
        .Field("ambientIntensity", &RenderSettings::ambientIntensity)
        .Field("shadowDistance", &RenderSettings::shadowDistance);
}

}  // namespace orb
