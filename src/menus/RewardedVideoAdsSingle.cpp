#include "menus/RewardedVideoAdsSingle.h"

#include "platform/GameObject.h"
#include "platform/Settings.h"
#include "platform/services/Ads.h"
#include "platform/ui/Button.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(RewardedVideoAdsSingle, Component)

void RewardedVideoAdsSingle::Reflect(TypeBuilder<RewardedVideoAdsSingle>& t) {
    t.Field("rewardUniqID", &RewardedVideoAdsSingle::rewardUniqID).Field("parentButton", &RewardedVideoAdsSingle::parentButton);
    t.Method("ShowRewardeVideo", &RewardedVideoAdsSingle::ShowRewardeVideo)
        .Method("CompleteMethod", &RewardedVideoAdsSingle::CompleteMethod);
}

Button* RewardedVideoAdsSingle::CoverButton() const { return GetComponent<Button>(); }

void RewardedVideoAdsSingle::Start() {
    if (!rewardUniqID.empty() && orb::Settings::GetString(rewardUniqID) == kWatched) {
        gameObject()->SetActive(false);
        if (parentButton) parentButton->interactable = true;
    }
}

void RewardedVideoAdsSingle::ShowRewardeVideo() {
    Button* cover = CoverButton();
    if (cover && !cover->interactable) return;  // a video is already on its way
    if (cover) cover->interactable = false;
    // The completion may arrive after a reload has destroyed this cover: it keeps what it needs by
    // value and touches the scene only through handles that read null once their objects are gone.
    Ref<RewardedVideoAdsSingle> self(this);
    Ref<Button> coverRef(cover);
    Ref<Button> unlocks = parentButton;
    std::string key = rewardUniqID;
    Ads::ShowRewardedVideo([self, coverRef, unlocks, key](bool result) {
        if (self) {
            self->CompleteMethod(result);
            return;
        }
        if (result && !key.empty()) orb::Settings::SetString(key, kWatched);
        if (unlocks && result) unlocks->interactable = true;
        if (coverRef && !result) coverRef->interactable = true;
    });
}

void RewardedVideoAdsSingle::CompleteMethod(bool result) {
    if (!result) {
        // Failed or skipped: nothing granted, the player may try again.
        if (Button* cover = CoverButton()) cover->interactable = true;
        return;
    }
    if (!rewardUniqID.empty()) orb::Settings::SetString(rewardUniqID, kWatched);
    gameObject()->SetActive(false);
    if (parentButton) parentButton->interactable = true;
}

}  // namespace orb
