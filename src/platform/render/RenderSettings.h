#pragma once
#include "platform/Component.h"
#include "platform/Math.h"

namespace orb {

// Scene-wide look: hemispheric ambient (sky colour on faces turned up, ground colour on faces turned
// down) and the shadow map's reach. Optional; the first active one wins, defaults otherwise.
class RenderSettings : public Component {
    ORB_COMPONENT(RenderSettings)
public:
    Color ambientSky{0.62f, 0.68f, 0.80f, 1};     // sRGB
    Color ambientGround{0.36f, 0.32f, 0.30f, 1};  // sRGB
    float ambientIntensity = 0.55f;
    // Objects whose bounds reach beyond this distance from the camera neither cast nor receive into the
    // map's fit, so a hand parked far off screen does not blur the board's shadows.
    float shadowDistance = 40;
};

}  // namespace orb
