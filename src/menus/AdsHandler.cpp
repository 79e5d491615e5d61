/*
 * Connects the game to the ad service: banner, house advert, interstitials, rewarded videos and
 * the consent question. Awake settles which copy lives on, then starts the service and the banner.
 * The banner and the house panel take turns: enableAd2 shows the panel and hides the banner, and
 * activeAD swaps them back five seconds later. Update feeds the static timeStore, which the timed
 * interstitials compare with the gap and set back to zero.
 */
#include "menus/AdsHandler.h"

#include <limits>
#include <string>

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/services/Ads.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(AdsHandler, Component)

void AdsHandler::Reflect(TypeBuilder<AdsHandler>& t) {
    using A = AdsHandler;
    t.Field("isBannerOnTop", &A::isBannerOnTop)
        .Field("isBannerShow", &A::isBannerShow)
        .Field("customAd", &A::customAd)
        .Field("hidebybtn", &A::hidebybtn)
        .Field("consentQuestion", &A::consentQuestion);
    t.Method("ShowBanner", &A::ShowBanner)
        .Method("RemoveBanner", &A::RemoveBanner)
        .Method("enableAd2", &A::enableAd2)
        .Method("activeAD", &A::activeAD)
        .Method("ShowShuffleNetworks", &A::ShowShuffleNetworks)
        .Method("ShowIntestitial", &A::ShowIntestitial)
        .Method("ShowIntestitialAterTime", &A::ShowIntestitialAterTime)
        .Method("ShowIntestitialNetworkA", &A::ShowIntestitialNetworkA)
        .Method("ShowIntestitialNetworkB", &A::ShowIntestitialNetworkB)
        .Method("ShowIntestitialNetworkC", &A::ShowIntestitialNetworkC)
        .Method("ShowRewardedVideo", &A::ShowRewardedVideo)
        .Method("ShowRewardedVideoNetworkA", &A::ShowRewardedVideoNetworkA)
        .Method("CloseMethod", &A::CloseMethod)
        .Method("OnConsentAnswered", &A::OnConsentAnswered);
}

void AdsHandler::Awake() {
    const bool live = !Instance;
    if (live) {
        Instance = this;
        World::Get().DontDestroyOnLoad(gameObject());
    } else {
        World::Get().Destroy(gameObject());
    }
    // Consent is the player's to give: until they answer, the service runs without it.
    const bool answered = Ads::ConsentRecorded();
    // Only the surviving copy may ask; a copy about to be destroyed hides its own question.
    if (consentQuestion) consentQuestion->SetActive(live && !answered);
    // Comes before ShowBanner, which already calls on the service.
    Ads::Initialize();
    ShowBanner();
    if (customAd) customAd->SetActive(false);
}

void AdsHandler::Update() {
    // A reload's copy lives for a frame; counting its frames too would open the gate early.
    if (Instance.get() == this) timeStore += Time::deltaTime;
}

void AdsHandler::ShowBanner() {
    if (customAd) customAd->SetActive(false);
    if (!isBannerShow) return;
    // Lets a reload's copy and activeAD call this freely without asking for a second banner.
    if (Ads::IsBannerShowing()) return;
    Ads::ShowBanner(isBannerOnTop ? BannerPosition::Top : BannerPosition::Bottom);
}

void AdsHandler::RemoveBanner() { Ads::HideBanner(); }

void AdsHandler::enableAd2() {
    if (hidebybtn) return;
    if (customAd) customAd->SetActive(true);
    Ads::HideBanner();
    StartCoroutine(HouseAdvert());
}

// Runs on this component; activeAD tests hidebybtn again when the five seconds are over.
Sequence AdsHandler::HouseAdvert() {
    co_await WaitForSeconds(5);
    activeAD();
}

void AdsHandler::activeAD() {
    if (hidebybtn) return;
    if (customAd) customAd->SetActive(false);
    ShowBanner();
}

void AdsHandler::ShowShuffleNetworks() {
    // The gap must be exceeded: at exactly 60 s the request is still refused.
    if (timeStore <= kInterstitialGap) return;
    // Restarted on the request itself, whether or not an advert then appears.
    timeStore = 0;
    // Only the count's parity matters: past INT_MAX it wraps to 0, which, INT_MAX being odd, keeps
    // the networks alternating instead of overflowing.
    const int stored = orb::Settings::GetInt("AdsCount");
    // A stored 0 becomes 1, which is odd and picks network A; the next call makes it 2 and picks
    // B. The count is kept in Settings, so the alternation carries on from the stored value.
    const int count = stored < std::numeric_limits<int>::max() ? stored + 1 : 0;
    orb::Settings::SetInt("AdsCount", count);
    if (count % 2 != 0) {
        EventLog::Log("Interstitial from network A");
        Ads::ShowInterstitial(kNetworkA);
    } else {
        EventLog::Log("Interstitial from network B");
        Ads::ShowInterstitial(kNetworkB);
    }
}

// Has no gate of its own, but restarts the gap for the methods that do.
void AdsHandler::ShowIntestitial() {
    timeStore = 0;
    Ads::ShowInterstitial();
}

void AdsHandler::ShowIntestitialAterTime(float) {
    // Uses the same gap as the shuffle, yet names no network and leaves AdsCount alone.
    if (timeStore > kInterstitialGap) ShowIntestitial();
}

// The three direct calls neither read nor restart timeStore.
void AdsHandler::ShowIntestitialNetworkA() { Ads::ShowInterstitial(kNetworkA); }
void AdsHandler::ShowIntestitialNetworkB() { Ads::ShowInterstitial(kNetworkB); }
void AdsHandler::ShowIntestitialNetworkC() { Ads::ShowInterstitial(kNetworkC); }

void AdsHandler::ShowRewardedVideo() {
    // The video can end after this handler is gone, so the callback tests its Ref first.
    Ref<AdsHandler> self(this);
    Ads::ShowRewardedVideo([self](bool result) {
        if (self) self->CloseMethod(result);
    });
}

void AdsHandler::ShowRewardedVideoNetworkA() {
    Ref<AdsHandler> self(this);
    Ads::ShowRewardedVideo(kNetworkA, [self](bool result) {
        if (self) self->CloseMethod(result);
    });
}

void AdsHandler::CloseMethod(bool) {}

void AdsHandler::OnConsentAnswered(bool granted) {
    // An answer already on record isn't overwritten; a repeated call only hides the question.
    if (!Ads::ConsentRecorded()) Ads::RecordConsent(granted);
    if (consentQuestion) consentQuestion->SetActive(false);
}

}  // namespace orb
