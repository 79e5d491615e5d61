#pragma once
// A rotating house-advert picture with a link: each showing advances to the next picture, across runs.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Reflect.h"

namespace orb {

class LocalAdsBanner : public Component {
    ORB_COMPONENT(LocalAdsBanner)
public:
    std::vector<Sprite> AdsImages;
    std::vector<std::string> gameLink;  // one per picture; only absolute http(s) addresses are opened
    int numberAD = -1;                  // picture on show; -1 before any (or with no pictures)

    void OnEnable() override;
    void LoadAD();
    void ClickADs();
};

}  // namespace orb
