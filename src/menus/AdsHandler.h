#pragma once
// Ads glue: starts the advertising service, keeps a banner up, swaps it for the house advert, and shows
// interstitials (at most one a minute, alternating two networks) and rewarded videos.
// Survives scene reloads; a later copy destroys itself after its start-up steps.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

namespace orb {

class AdsHandler : public Component {
    ORB_COMPONENT(AdsHandler)
public:
    static constexpr const char* kNetworkA = "NetworkA";
    static constexpr const char* kNetworkB = "NetworkB";
    static constexpr const char* kNetworkC = "NetworkC";
    static constexpr float kInterstitialGap = 60;  // seconds

    static inline Ref<AdsHandler> Instance;

    bool isBannerOnTop = false;
    bool isBannerShow = true;
    Ref<GameObject> customAd;  // house advert panel, shown in the banner's place
    bool hidebybtn = false;
    // One-time question that asks the player for advertising consent; shown until answered.
    Ref<GameObject> consentQuestion;

    // Game seconds since the run began or the last accepted interstitial; the gate reads it.
    static inline float timeStore = 0;

    void Awake() override;
    void Update() override;

    void ShowBanner();
    void RemoveBanner();
    void enableAd2();
    void activeAD();
    void ShowShuffleNetworks();
    void ShowIntestitial();
    void ShowIntestitialAterTime(float time);
    void ShowIntestitialNetworkA();
    void ShowIntestitialNetworkB();
    void ShowIntestitialNetworkC();
    void ShowRewardedVideo();
    void ShowRewardedVideoNetworkA();
    void CloseMethod(bool result);

    // The player's answer to the consent question: the only way consent gets recorded.
    void OnConsentAnswered(bool granted);

private:
    Sequence HouseAdvert();
};

}  // namespace orb
