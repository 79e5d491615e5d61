// The ads glue in the real scene: consent asked once, the interstitial gate and its networks, the
// house advert's rotation and links, the rewarded unlock, and the banner's users without the glue.
#include "menus/AdsHandler.h"

#include <limits>

#include "menus/LocalAdsBanner.h"
#include "menus/MenuScene.h"
#include "menus/RemoveBannerOnAwake.h"
#include "menus/RewardedVideoAdsSingle.h"
#include "menus/privacy.h"
#include "platform/ui/Image.h"

namespace orb::test {
namespace {

// The tests drive the real scene by setting AdsHandler::timeStore by hand to open or shut the
// gate, then calling or tapping something and counting what the event log gained after a mark. The
// mark has to be taken just before the action, since loading the scene logs adverts of its own.
// The clock is static and the advert count lives in Settings, so both outlast the scene objects
// that use them.
class AdsScene : public MenuScene {
protected:
    AdsHandler& ads() { return *AdsHandler::Instance; }
    // CountEvents matches one key, but an advert has to match on action and network together, so
    // the log is walked here. The empty defaults keep entries without those fields from counting
    // or throwing.
    static size_t Interstitials(size_t mark, const std::string& network) {
        size_t n = 0;
        for (size_t k = mark; k < EventLog::All().size(); ++k) {
            const Json& e = EventLog::All()[k];
            if (e["kind"] == "ad" && e.value("action", "") == "interstitial" && e.value("network", "") == network) ++n;
        }
        return n;
    }
    static size_t Logs(size_t mark, const std::string& text) { return CountEvents("log", "text", text, mark); }
};

TEST_F(AdsScene, FirstStartAsksForConsentAndRecordsOnlyTheAnswer) {
    Load();
    ASSERT_TRUE(AdsHandler::Instance);
    EXPECT_FALSE(Ads::ConsentRecorded()) << "nothing recorded on the player's behalf";
    EXPECT_FALSE(Ads::consentGranted());
    EXPECT_TRUE(Ads::initialized()) << "the service starts, without consent";
    EXPECT_TRUE(Ads::IsBannerShowing());
    // An ASSERT, because the tap below goes to the screen position of the answer button and means
    // nothing if the question is hidden.
    ASSERT_TRUE(ads().consentQuestion->activeInHierarchy());

    TapObject("consentYes");
    EXPECT_TRUE(Ads::ConsentRecorded());
    EXPECT_TRUE(Ads::consentGranted());
    EXPECT_FALSE(ads().consentQuestion->activeInHierarchy());

    // The reload's copy of the glue asks nothing and leaves the banner as it is.
    const size_t mark = EventLog::All().size();
    World::Get().LoadScene(0);
    // Two frames give the reloaded scene's copy time to initialise and then go away, so the
    // handler count below is back to one.
    Frames(2);
    EXPECT_FALSE(ads().consentQuestion->activeInHierarchy());
    EXPECT_EQ(World::Get().FindObjectsOfType<AdsHandler>(true).size(), 1u);
    EXPECT_EQ(Since(mark, "ad", "action", "init"), 1u) << "the copy initialises again";
    EXPECT_EQ(Since(mark, "ad", "action", "banner-show"), 0u) << "a banner is already up";
}

// Recorded and granted are separate flags: before an answer both are false, after a no the first
// is true and the second stays false. Treating a missing grant as a missing answer would bring the
// question back after a no.
TEST_F(AdsScene, DeclinedConsentIsRecordedAsDeclined) {
    Load();
    TapObject("consentNo");
    EXPECT_TRUE(Ads::ConsentRecorded());
    EXPECT_FALSE(Ads::consentGranted());
}

// The gate opens only past 60 s; each accepted request restarts the clock, and the stored count's
// parity picks the network, across runs.
TEST_F(AdsScene, InterstitialGateAndAlternatingNetworks) {
    LoadAnswered();
    size_t mark = EventLog::All().size();
    // The last value, exactly 60, is refused too: the comparison is strict. No frame runs between
    // setting the clock and reading it, so the exact float comparison holds.
    for (float t : {0.0f, 30.0f, 59.9f, 60.0f}) {
        AdsHandler::timeStore = t;
        gm().ShowInterstitial();
        EXPECT_EQ(AdsHandler::timeStore, t) << "refused at " << t << " s";
    }
    EXPECT_EQ(Since(mark, "ad", "action", "interstitial"), 0u);
    // A refusal must not advance the count, or the next accepted advert would go to the wrong
    // network.
    EXPECT_EQ(Settings::GetInt("AdsCount"), 0);

    // An even stored count picks network A and an odd one B, read before the increment: 0 gives A
    // and stores 1, 1 gives B and stores 2, 2 gives A and stores 3.
    const struct {
        const char* network;
        const char* line;
    } expected[] = {{AdsHandler::kNetworkA, "Interstitial from network A"},
                    {AdsHandler::kNetworkB, "Interstitial from network B"},
                    {AdsHandler::kNetworkA, "Interstitial from network A"}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        mark = EventLog::All().size();
        AdsHandler::timeStore = 60.01f;
        gm().ShowInterstitial();
        EXPECT_EQ(AdsHandler::timeStore, 0);
        EXPECT_EQ(Settings::GetInt("AdsCount"), k + 1);
        EXPECT_EQ(Interstitials(mark, expected[k].network), 1u);
        EXPECT_EQ(Logs(mark, expected[k].line), 1u);
        EXPECT_EQ(Since(mark, "log"), 1u) << "one debug line, nothing else";
        Ads::CloseFullScreen();
        // These frames add a small fraction of a second to a clock that was just set to 0, so the
        // request that follows is far below 60 s and is refused.
        Frames(2);
        gm().ShowInterstitial();
        EXPECT_EQ(Since(mark, "ad", "action", "interstitial"), 1u) << "the clock restarted";
    }

    // The next run goes on from the stored count: the last advert came from network A, so B.
    ResetEngine();
    // The static clock goes back to 0 by hand for the new run, while the stored count of 3 is kept
    // on purpose: it is odd, so B is due. A count that started again from 0 would give A.
    Ads::Reset();
    AdsHandler::timeStore = 0;
    LoadAnswered();
    mark = EventLog::All().size();
    AdsHandler::timeStore = 61;
    gm().ShowInterstitial();
    EXPECT_EQ(Interstitials(mark, AdsHandler::kNetworkB), 1u);
}

// A stored count at the ends of int's range (a long life, a hand-edited store): the next advert
// still alternates and the count never overflows (UBSan stops the sanitized build on an overflow).
TEST_F(AdsScene, AStoredCountAtTheEndOfItsRangeWrapsAndKeepsAlternating) {
    LoadAnswered();
    // The maximum, 2147483647, is odd and so picks B. It then goes to 0, which is even, so the
    // advert after it would be A and the alternation holds across the wrap. The value before the
    // maximum and the minimum are both even and pick A.
    const struct {
        int stored;
        int next;
        const char* network;
    } cases[] = {{std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max(), AdsHandler::kNetworkA},
                 {std::numeric_limits<int>::max(), 0, AdsHandler::kNetworkB},
                 {std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1, AdsHandler::kNetworkA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written after the scene has loaded, so the case passes only if the count is read from
        // Settings at the request and not kept from start-up.
        Settings::SetInt("AdsCount", c.stored);
        const size_t mark = EventLog::All().size();
        AdsHandler::timeStore = 61;
        gm().ShowInterstitial();
        EXPECT_EQ(Settings::GetInt("AdsCount"), c.next);
        EXPECT_EQ(Interstitials(mark, c.network), 1u);
        Ads::CloseFullScreen();
        Frames(2);
    }
}

TEST_F(AdsScene, PrivacyPageOpensOnlyAsAWebAddress) {
    LoadAnswered();
    size_t mark = EventLog::All().size();
    ASSERT_TRUE(Tap("privacy", "clickPrivacy"));
    EXPECT_EQ(Since(mark, "open-url", "ok", true), 1u);
    privacy* button = gm().Privacy->GetComponent<privacy>();
    ASSERT_NE(button, nullptr);
    // Two addresses with other schemes, one path without a scheme, an empty one, and an https
    // prefix with no host: having the right prefix is not enough.
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "/privacy", "", "https://"}) {
        SCOPED_TRACE(url);
        mark = EventLog::All().size();
        button->privacyPolicyURL = url;
        button->clickPrivacy();
        // Refused, and recorded as refused: a link that does nothing must say why.
        EXPECT_EQ(Since(mark, "open-url"), 1u);
        // Together with the count above this shows that the single entry is the refusal, so the
        // address was not opened as well.
        EXPECT_EQ(Since(mark, "open-url", "ok", false), 1u);
    }
}

TEST_F(AdsScene, TheClockCountsGameTimeOnceAcrossReloads) {
    LoadAnswered();
    // Loading may already have moved the clock, so the test measures a difference and not an
    // absolute time.
    const float start = AdsHandler::timeStore;
    World::Get().LoadScene(0);  // brings a copy of the glue that lives for a frame
    RunSeconds(1);
    // If the copy also added its one frame, the difference would be off by about 0.0167 s at 60
    // fps, far outside the tolerance of 0.0001.
    EXPECT_NEAR(AdsHandler::timeStore - start, 1.0f, 1e-4f) << "the copy that lives for a frame adds nothing";
}

TEST_F(AdsScene, OtherInterstitialOperations) {
    LoadAnswered();
    // The two arguments tell a used delay from an ignored one. Were the argument the limit, 0
    // would let the clock at 10 through and 1000 would refuse it at 61, and both passes would
    // fail.
    for (float arg : {0.0f, 1000.0f}) {
        SCOPED_TRACE(arg);
        AdsHandler::timeStore = 10;
        ads().ShowIntestitialAterTime(arg);
        EXPECT_EQ(AdsHandler::timeStore, 10) << "only the clock decides";
        AdsHandler::timeStore = 61;
        size_t mark = EventLog::All().size();
        ads().ShowIntestitialAterTime(arg);
        EXPECT_EQ(AdsHandler::timeStore, 0);
        EXPECT_EQ(Interstitials(mark, "any"), 1u);
        Ads::CloseFullScreen();
        Frames(2);
    }
    // At 5 s the gated calls refuse and leave the clock as it is, so a reset to 0 shows that this
    // call does not wait for the gate.
    AdsHandler::timeStore = 5;
    ads().ShowIntestitial();
    EXPECT_EQ(AdsHandler::timeStore, 0) << "resets the clock";
    Ads::CloseFullScreen();
    Frames(2);
    AdsHandler::timeStore = 5;
    size_t mark = EventLog::All().size();
    ads().ShowIntestitialNetworkC();
    EXPECT_EQ(AdsHandler::timeStore, 5) << "the network operations leave the clock alone";
    EXPECT_EQ(Interstitials(mark, AdsHandler::kNetworkC), 1u);
    // None of the calls in this test takes part in the alternation, so the stored count has not
    // moved.
    EXPECT_EQ(Settings::GetInt("AdsCount"), 0);
}

TEST_F(AdsScene, HouseAdvertRotatesAndOpensOnlyWebLinks) {
    LoadAnswered();
    GameObject* panel = ads().customAd.get();
    ASSERT_NE(panel, nullptr);
    LocalAdsBanner* banner = panel->GetComponent<LocalAdsBanner>();
    ASSERT_NE(banner, nullptr);
    // Pictures and links are parallel lists: numberAD indexes both, so picture 1 belongs to link
    // 1.
    banner->AdsImages = {Sprite{"house_ad_1"}, Sprite{"house_ad_2"}, Sprite{"logo"}};
    banner->gameLink = {"https://orbello.example.com/a", "javascript:alert(1)", "file:///etc/passwd"};

    // Shown in the banner's place for 5 s, then the banner comes back.
    ads().enableAd2();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(Ads::IsBannerShowing());
    // Read while the panel is up, since later activations move the index on.
    const int shownFirst = banner->numberAD;
    RunSeconds(5);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(Ads::IsBannerShowing());
    EXPECT_EQ(shownFirst, 1) << "no stored index: the first showing is picture 1";

    std::vector<int> shown = {shownFirst};
    for (int k = 0; k < 4; ++k) {
        // Activating the panel is what picks the next picture, so hiding and showing it again
        // steps the rotation without waiting 5 s each time.
        panel->SetActive(true);
        shown.push_back(banner->numberAD);
        EXPECT_EQ(panel->GetComponent<Image>()->sprite, banner->AdsImages[banner->numberAD]);
        panel->SetActive(false);
    }
    // The index goes up by one and wraps at the number of pictures: after 2 comes (2 + 1) % 3 = 0.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2}));

    // Only the absolute https link is opened.
    struct Case {
        int index;
        bool opened;
    };
    for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.index);
        const size_t mark = EventLog::All().size();
        banner->numberAD = c.index;
        banner->ClickADs();
        // Counts successful opens alone, so a refused link may still leave an entry of its own in
        // the log.
        EXPECT_EQ(Since(mark, "open-url", "ok", true), c.opened ? 1u : 0u);
    }
}

// A stored index the pictures cannot show counts as none shown yet; without pictures there is no advert.
TEST_F(AdsScene, HouseAdvertWithStoredIndexOutOfRangeOrNoPictures) {
    LoadAnswered();
    LocalAdsBanner* banner = ads().customAd->GetComponent<LocalAdsBanner>();
    struct Case {
        int stored;
        int pictures;
        int shown;
    };
    // The picture shown is the one after the stored index, and an unusable index is taken as 0. So
    // -5 of 3 gives (0 + 1) % 3 = 1, where plain arithmetic on it, (-5 + 1) % 3, is -1 in C++. One
    // picture gives 0 whatever is stored, and no pictures gives -1.
    for (Case c : {Case{-5, 3, 1}, Case{3, 3, 1}, Case{1 << 30, 2, 1}, Case{0, 1, 0}, Case{7, 1, 0}, Case{2, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.stored << " of " << c.pictures);
        banner->AdsImages.assign(c.pictures, Sprite{"house_ad_1"});
        Settings::SetInt("AdsBanner", c.stored);
        banner->LoadAD();
        EXPECT_EQ(banner->numberAD, c.shown);
        const size_t mark = EventLog::All().size();
        banner->ClickADs();
        // The click runs in all cases, but the links are still the scene's own here, so the log is
        // checked just for -1, which must not be used as an index.
        if (c.shown < 0) {
            EXPECT_EQ(Since(mark, "open-url"), 0u);
        }
    }
    banner->AdsImages = {Sprite{"house_ad_1"}, Sprite{"house_ad_2"}};
    banner->gameLink = {"https://orbello.example.com/a"};  // fewer links than pictures
    // Index 1 is valid for the two pictures but past the end of the one link, so the click has to
    // check the link list by itself.
    banner->numberAD = 1;
    const size_t mark = EventLog::All().size();
    banner->ClickADs();
    EXPECT_EQ(Since(mark, "open-url"), 0u);
}

TEST_F(AdsScene, BannerUsersDoNothingWithoutTheGlue) {
    // No scene is loaded, so the panel exists without an AdsHandler. Enabling, disabling and
    // destroying it must each cope with that.
    GameObject* g = World::Get().CreateObject("Panel");
    g->AddComponent<RemoveBannerOnAwake>();
    g->SetActive(false);
    g->SetActive(true);
    World::Get().Destroy(g);
    Frames(1);
    EXPECT_EQ(CountEvents("ad"), 0u);
}

// The returned component belongs to the loaded scene, so a test may use the reference only until
// the next LoadScene or ResetEngine.
class RewardedScene : public AdsScene {
protected:
    // The match settings screen in AI mode, where the hard difficulty waits behind a rewarded video.
    RewardedVideoAdsSingle& OpenLockedHard() {
        LoadAnswered();
        // Tap finds visible buttons only, so the mode selection has to be up before its AI button
        // is pressed. The screens are switched directly to skip the main menu.
        mc().ModeSelection->SetActive(true);
        mc().MainMenu->SetActive(false);
        EXPECT_TRUE(Tap("MagnetGameController", "VSAIClicked"));
        Frames(1);
        RewardedVideoAdsSingle* r = World::Get().FindObjectOfType<RewardedVideoAdsSingle>();
        EXPECT_NE(r, nullptr);
        return *r;
    }
    // The cover is the button on the rewarded component's own object; parentButton is the
    // difficulty button it keeps locked.
    Button* Cover(RewardedVideoAdsSingle& r) { return r.GetComponent<Button>(); }
};

TEST_F(RewardedScene, CompletedVideoUnlocksForGood) {
    RewardedVideoAdsSingle& r = OpenLockedHard();
    ASSERT_FALSE(r.parentButton->interactable);
    const std::string key = r.rewardUniqID;
    ASSERT_FALSE(key.empty());

    const size_t mark = EventLog::All().size();
    ASSERT_TRUE(Tap("RewardedVideoAdsSingle", "ShowRewardeVideo"));
    EXPECT_FALSE(Cover(r)->interactable) << "locked from the tap";
    // Tap looks for an interactable button, so it returns false while the cover is locked, and the
    // request count below stays at one.
    EXPECT_FALSE(Tap("RewardedVideoAdsSingle", "ShowRewardeVideo")) << "a second tap finds nothing to press";
    EXPECT_EQ(Since(mark, "ad", "action", "rewarded"), 1u);
    ASSERT_TRUE(RunUntil([] { return !Ads::IsShowingFullScreen(); }, 20));
    Frames(2);
    EXPECT_EQ(Settings::GetString(key), RewardedVideoAdsSingle::kWatched);
    EXPECT_FALSE(r.gameObject()->activeSelf());
    EXPECT_TRUE(r.parentButton->interactable);

    // A later start finds the unlock stored.
    World::Get().LoadScene(0);
    Frames(2);
    mc().ModeSelection->SetActive(true);
    ASSERT_TRUE(Tap("MagnetGameController", "VSAIClicked"));
    Frames(1);
    // The search has to include inactive objects, because the stored unlock has already hidden the
    // cover. The old reference is from before the reload and is not used again.
    RewardedVideoAdsSingle* again = World::Get().FindObjectOfType<RewardedVideoAdsSingle>(true);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->gameObject()->activeSelf());
    EXPECT_TRUE(again->parentButton->interactable);
}

TEST_F(RewardedScene, FailedOrSkippedVideoGrantsNothingAndMayBeTriedAgain) {
    for (bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "failed" : "closed early");
        RewardedVideoAdsSingle& r = OpenLockedHard();
        Ads::SetFailMode(fail);
        ASSERT_TRUE(Tap("RewardedVideoAdsSingle", "ShowRewardeVideo"));
        if (!fail) {
            ASSERT_TRUE(Ads::IsShowingFullScreen());
            Ads::CloseFullScreen();  // a tap before the end skips it
        }
        // The cover becoming interactable again is the sign that the attempt is over and another
        // one is possible, both for a failure and for an early close.
        ASSERT_TRUE(RunUntil([&] { return Cover(r)->interactable; }, 20));
        EXPECT_EQ(Settings::GetString(r.rewardUniqID), "");
        EXPECT_TRUE(r.gameObject()->activeSelf());
        EXPECT_FALSE(r.parentButton->interactable);
        // The fail mode is switched off and everything reset so that the second pass starts locked
        // and with a working service. The reference r is not used past this point.
        Ads::SetFailMode(false);
        ResetEngine();
        Ads::Reset();
    }
}

// The video's completion lands after Home has reloaded the scene: the unlock is stored, and only
// objects that still exist are touched.
TEST_F(RewardedScene, CompletionAfterAReloadStoresTheUnlock) {
    RewardedVideoAdsSingle& r = OpenLockedHard();
    // A copy, because the component that holds the key goes away with the reload while the video
    // is still running.
    const std::string key = r.rewardUniqID;
    ASSERT_TRUE(Tap("RewardedVideoAdsSingle", "ShowRewardeVideo"));
    World::Get().LoadScene(0);
    Frames(1);
    ASSERT_TRUE(RunUntil([] { return !Ads::IsShowingFullScreen(); }, 20));
    Frames(2);
    EXPECT_EQ(Settings::GetString(key), RewardedVideoAdsSingle::kWatched);
}

}  // namespace
}  // namespace orb::test
