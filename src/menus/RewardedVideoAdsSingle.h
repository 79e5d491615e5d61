#pragma once
// A cover over a button that stays until the player has watched one rewarded video; the unlock is
// stored under `rewardUniqID` and lasts across runs.
#include <string>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace orb {

class Button;

class RewardedVideoAdsSingle : public Component {
    ORB_COMPONENT(RewardedVideoAdsSingle)
public:
    static constexpr const char* kWatched = "Watched";

    std::string rewardUniqID;
    Ref<Button> parentButton;

    void Start() override;
    void ShowRewardeVideo();
    void CompleteMethod(bool result);

private:
    // The cover's own button: locked from the tap until the video reports back.
    Button* CoverButton() const;
};

}  // namespace orb
