#pragma once
// The key light: directional, shining along its transform's forward (+z). The first active and
// enabled one lights the scene and, with `shadows`, casts the one shadow map. Without any, a soft light
// from above and in front of the board is used.
#include "platform/Component.h"
#include "platform/Math.h"

namespace orb {

class Light : public Component {
    ORB_COMPONENT(Light)
public:
    Color color{1, 0.97f, 0.92f, 1};  // sRGB
    float intensity = 1;
    bool shadows = true;
    float shadowStrength = 0.7f;      // 0: no darkening, 1: only ambient in shadow
};

}  // namespace orb
