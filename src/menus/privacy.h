#pragma once
// The privacy-policy button of the main menu.
#include <string>

#include "platform/Component.h"
#include "platform/Reflect.h"

namespace orb {

class privacy : public Component {
    ORB_COMPONENT(privacy)
public:
    // Scene data; opened only as an absolute http(s) URL.
    std::string privacyPolicyURL = "https://orbello.example.com/privacy";

    void clickPrivacy();
};

}  // namespace orb
