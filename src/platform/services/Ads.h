#pragma once
// The advertising service. The desktop stand-in behaves as a phone's ad service does:
// - consent is kept by the service itself (a file in the data folder, memory only while no settings
//   store is open), across runs;
// - the banner is a labelled placeholder strip at the top or bottom of the screen (UI objects made by
//   the service, kept across scene reloads);
// - an interstitial or rewarded video covers the screen with a labelled placeholder; while it is up the
//   engine is paused (game time stands still: no clock, wait or tween advances). It closes after
//   interstitialSeconds / rewardedSeconds of real time, or on a tap. A rewarded video closed by a tap
//   before its end counts as skipped (completion false).
// - callbacks always arrive on the main thread on a later frame than the request (in the ads system's
//   LateFrame): the closed callback exactly once per interstitial request, shown or not; the
//   completion exactly once per rewarded request.
// Fail mode (--ads-fail, script `ads fail`) makes every banner, interstitial and video fail to load:
// nothing is shown, and rewarded completions report false.
// Events: `ad` {action, network, position, ok} with action one of consent, init, banner-show,
// banner-hide, interstitial, interstitial-closed, rewarded, rewarded-done.
#include <functional>
#include <string>

namespace orb {

enum class BannerPosition { Top, Bottom };

class Ads {
public:
    static bool ConsentRecorded();
    static void RecordConsent(bool granted);
    static bool consentGranted();
    static void Initialize();
    static bool initialized();

    static void ShowBanner(BannerPosition pos);
    static void HideBanner();
    static bool IsBannerShowing();

    // network "" = the service's choice (recorded as "any").
    static void ShowInterstitial(const std::string& network = "", std::function<void()> onClosed = {});
    static void ShowRewardedVideo(const std::string& network, std::function<void(bool completed)> onComplete);
    static void ShowRewardedVideo(std::function<void(bool completed)> onComplete) { ShowRewardedVideo("", std::move(onComplete)); }
    // A full-screen advert is on screen (the engine is paused meanwhile).
    static bool IsShowingFullScreen();
    // Closes the full-screen advert as a tap would.
    static void CloseFullScreen();

    static void SetFailMode(bool fail);
    static bool failMode();
    static inline double interstitialSeconds = 3.0;  // real seconds
    static inline double rewardedSeconds = 5.0;

    // Adds the adverts' system to the engine (Phase::Late); the boot does it.
    static void Install();
    static void InstallScriptHooks();  // `ads fail|ok`
    // Drops every placeholder, pending callback and the in-memory consent (new run, tests).
    static void Reset();
};

}  // namespace orb
