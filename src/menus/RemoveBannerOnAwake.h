#pragma once
// Hides the ads glue's banner while its object is shown (full-screen panels that the banner would cover).
#include "platform/Component.h"
#include "platform/Reflect.h"

namespace orb {

class RemoveBannerOnAwake : public Component {
    ORB_COMPONENT(RemoveBannerOnAwake)
public:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace orb
