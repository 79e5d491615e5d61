#pragma once
// Pops its object in every time it is shown: the local scale is tweened to 1. It never sets a starting
// scale, so the pop shows only on objects shown at a smaller scale.
#include "platform/Component.h"
#include "platform/Reflect.h"

namespace orb {

class ScaleOnEnable : public Component {
    ORB_COMPONENT(ScaleOnEnable)
public:
    static constexpr float kSeconds = 0.25f;
    void OnEnable() override;
};

}  // namespace orb
