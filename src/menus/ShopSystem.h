#pragma once
// The shop button: the game has no shop content yet, so a tap only clicks.
#include "platform/Component.h"
#include "platform/Reflect.h"

namespace orb {

class ShopSystem : public Component {
    ORB_COMPONENT(ShopSystem)
public:
    void OnButtonClicked();
};

}  // namespace orb
