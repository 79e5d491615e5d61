#pragma once
// The loading screen: a copy of the game manager's `Ad` template made when a mode starts. Its bar fills
// in 2 s, then it asks for an interstitial, starts the chosen mode's flow and slides away.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

namespace orb {

class Image;

class LoadingHandler : public Component {
    ORB_COMPONENT(LoadingHandler)
public:
    static constexpr float kFillSeconds = 2;
    static constexpr float kSlideSeconds = 0.4f;
    static constexpr float kDestroyDelay = 0.5f;  // from the start of the slide

    Ref<Image> fill;  // starts below 1 so the fill shows

    void OnEnable() override;
    void CallFunction();
    Sequence LoadAd();

private:
    void Filled();
    bool started_ = false;  // the flow is started once, however often the screen is shown
};

}  // namespace orb
