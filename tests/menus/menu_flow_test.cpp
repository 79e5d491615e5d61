// From the main menu into each mode through the loading screen, and home again.
#include <limits>

#include "core/MatchSettings.h"
#include "menus/LoadingHandler.h"
#include "menus/MenuScene.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"

namespace orb::test {
namespace {

// The tests press mode buttons or call their handlers, then follow the loading screen by frames
// and by the order of entries in the event log. Handlers are reached through mc(), gm() and
// MatchSettings::i at each use, because a reload replaces the objects behind them.
class MenuFlow : public MenuScene {
protected:
    static std::vector<LoadingHandler*> Loadings() { return World::Get().FindObjectsOfType<LoadingHandler>(true); }
    // Returns the position of the first match, so that order can be checked and not just presence.
    // The size of the log means not found, which callers must rule out before indexing with the
    // result.
    static size_t IndexOf(size_t from, const std::string& kind, const std::string& key, const Json& value) {
        const auto& all = EventLog::All();
        for (size_t k = from; k < all.size(); ++k)
            if (all[k]["kind"] == kind && all[k].contains(key) && all[k][key] == value) return k;
        return all.size();
    }
};

// The bar fills for 2 s; in that frame the interstitial is asked for and the level starts; the panel
// slides out from the next frame and the screen is gone 0.5 s after that.
TEST_F(MenuFlow, SoloGoesStraightThroughTheLoadingScreen) {
    for (double fps : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE(fps);
        fps_ = fps;
        ResetEngine();
        Ads::Reset();
        AdsHandler::timeStore = 0;
        LoadAnswered();
        AdsHandler::timeStore = 100;  // let the gate pass, to see the request
        const size_t mark = EventLog::All().size();
        mc().OnSoloClickedClicked();
        ASSERT_EQ(Loadings().size(), 1u);
        LoadingHandler* loading = Loadings()[0];
        // A Ref turns false once its object is destroyed, which the wait at the end of the pass
        // relies on. The plain pointer above cannot tell and is not used after the bar is full.
        const Ref<GameObject> screen(loading->gameObject());
        // The screen has no parent, so hiding the menus does not hide it with them.
        EXPECT_EQ(screen->transform()->parent(), nullptr);
        EXPECT_EQ(gm().modes, GameManager::Mode::Solo);
        EXPECT_FALSE(mc().MainMenu->activeSelf());
        EXPECT_FALSE(mc().ModeSelection->activeSelf());
        EXPECT_FALSE(mc().MatchSetting->activeSelf());
        EXPECT_TRUE(gm().Home->activeSelf());
        EXPECT_FALSE(gm().Privacy->activeSelf());
        EXPECT_FALSE(gm().LeaderboardButton->activeSelf());
        EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u) << "the click comes after the loading screen";

        // The frame in which 2 s are reached: 60, 120 and 288 for the three rates. The small
        // subtraction keeps a rounding error in the product from adding a frame.
        const int fillFrames = static_cast<int>(std::ceil(2.0 * fps - 1e-6));
        // Stops one frame short, so that the checks below pin the full bar and the advert request
        // to the very next frame and not merely to some time before it.
        Frames(fillFrames - 1, fps);
        EXPECT_LT(loading->fill->fillAmount, 1.0f);
        EXPECT_EQ(Since(mark, "ad", "action", "interstitial"), 0u);
        const int64_t before = Time::frameCount;
        Frames(1, fps);
        EXPECT_FLOAT_EQ(loading->fill->fillAmount, 1.0f);
        const size_t ad = IndexOf(mark, "ad", "action", "interstitial");
        ASSERT_LT(ad, EventLog::All().size()) << "asked in the frame the bar is full";
        EXPECT_EQ(EventLog::All()[ad]["frame"], before + 1);
        Ads::CloseFullScreen();
        Frames(1, fps);
        EXPECT_TRUE(mc().board->activeSelf()) << "the level has started";

        ASSERT_TRUE(RunUntil([&] { return !screen; }, 2)) << "destroyed";
        EXPECT_FALSE(mc().MainMenu->activeSelf());
    }
}

TEST_F(MenuFlow, AModeWithoutAFlowStartsNothingButTheScreenStillGoes) {
    LoadAnswered();
    gm().modes = GameManager::Mode::Multiplayer;
    // Despite its name, gm().Ad is the loading screen to copy. It is created directly here, with
    // the mode set by hand, instead of through a mode button.
    GameObject* copy = World::Get().Instantiate(gm().Ad);
    const Ref<GameObject> screen(copy);
    // The bar takes 2 s and the way out starts after that, so 3.1 s leaves room for the whole life
    // of the screen.
    RunSeconds(3.1);
    EXPECT_FALSE(screen);
    EXPECT_FALSE(mc().board->activeSelf());
    EXPECT_FALSE(mc().canPlay);
}

TEST_F(MenuFlow, TwoPlayerAndComputerPassThroughTheMatchSettings) {
    struct Case {
        const char* handler;
        GameManager::Mode mode;
    };
    for (Case c : {Case{"OnTwoPlayerClicked", GameManager::Mode::OfflineTwoPlayer}, Case{"VSAIClicked", GameManager::Mode::AI}}) {
        SCOPED_TRACE(c.handler);
        ResetEngine();
        Ads::Reset();
        LoadAnswered();
        TapObject("openModeSelection");
        const size_t mark = EventLog::All().size();
        ASSERT_TRUE(Tap("MagnetGameController", c.handler));
        EXPECT_EQ(gm().modes, c.mode);
        EXPECT_FALSE(mc().ModeSelection->activeSelf());
        EXPECT_TRUE(mc().MatchSetting->activeSelf());
        EXPECT_TRUE(Loadings().empty());
        EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u);
        // An index equal to the mark means that nothing at all was logged before the click.
        EXPECT_EQ(IndexOf(mark, "sound", "clip", "click"), mark) << "the click comes first";

        MatchSettings& ms = *MatchSettings::i;
        // Against the computer the names are filled in already, so OK passes without typing.
        if (c.mode == GameManager::Mode::OfflineTwoPlayer) {
            ms.inputField1->SetText("Ada");
            ms.inputField2->SetText("Bo");
        }
        ms.OnOKButtonClicked();
        RunSeconds(0.25);
        ASSERT_EQ(Loadings().size(), 1u) << "after the 0.25 s shrink";
        // The 2 s fill plus a few frames for the level to start.
        RunSeconds(2.1);
        EXPECT_TRUE(mc().board->activeSelf()) << "the match has started";
    }
}

// Home from the match settings screen throws the set-up away: the next visit starts from the defaults.
TEST_F(MenuFlow, HomeDiscardsTheMatchSetUp) {
    LoadAnswered();
    TapObject("openModeSelection");
    ASSERT_TRUE(Tap("MagnetGameController", "OnTwoPlayerClicked"));
    TapObject("magnetButton3");
    TapObject("timeButton2");
    // Makes sure the choice differs from the default of 6; otherwise the check after the reload
    // would prove nothing.
    ASSERT_EQ(MatchSettings::i->noOfMagnets, 12);
    const size_t mark = EventLog::All().size();
    ASSERT_TRUE(Tap("GameManager", "OnHomeButtonClicked"));
    EXPECT_EQ(Since(mark, "reload"), 1u);
    Frames(1);
    EXPECT_TRUE(mc().MainMenu->activeInHierarchy());
    EXPECT_FALSE(gm().Home->activeSelf());
    EXPECT_TRUE(gm().MoneyImage->activeSelf());
    EXPECT_TRUE(gm().SettingImage->activeSelf());
    EXPECT_TRUE(gm().LeaderboardButton->activeSelf());
    EXPECT_EQ(gm().modes, GameManager::Mode::OfflineTwoPlayer) << "home leaves the mode alone";
    TapObject("openModeSelection");
    ASSERT_TRUE(Tap("MagnetGameController", "OnTwoPlayerClicked"));
    EXPECT_EQ(MatchSettings::i->noOfMagnets, 6);
    EXPECT_FLOAT_EQ(MatchSettings::i->timeForTurn, 10);
    EXPECT_FLOAT_EQ(MatchSettings::i->matchTime, 300);
}

// Taps in the same frame or on ten frames in a row start one loading screen and one reload.
TEST_F(MenuFlow, RapidTapsStartOneLoadingScreenAndOneReload) {
    LoadAnswered();
    // The position is taken before the first press, because afterwards the button is hidden and a
    // lookup would find nothing. The later taps land on the bare spot, as a player's fast fingers
    // would.
    const std::optional<Vec2> solo = ButtonPoint("MagnetGameController", "OnSoloClickedClicked");
    ASSERT_TRUE(solo);
    mc().OnSoloClickedClicked();
    mc().OnSoloClickedClicked();
    // A tap takes two frames, press and release, so ten of them span 20 frames, about 0.33 s at 60
    // fps and well within the 2 s fill.
    for (int k = 0; k < 10; ++k) TapAt(*solo);
    EXPECT_EQ(Loadings().size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return mc().canPlay; }, 20));

    const std::optional<Vec2> home = ButtonPoint("GameManager", "OnHomeButtonClicked");
    ASSERT_TRUE(home);
    const size_t mark = EventLog::All().size();
    // Two different handlers lead home, and calling both in one frame must still give a single
    // reload. The taps that follow also reach into the reloaded scene, where the Home button is
    // hidden.
    gm().OnHomeButtonClicked();
    mc().OnHomeButtonClicked();
    for (int k = 0; k < 10; ++k) TapAt(*home);
    EXPECT_EQ(Since(mark, "reload"), 1u);
}

TEST_F(MenuFlow, CheckRateGameCountsAcrossRuns) {
    LoadAnswered();
    mc().CheckRateGame();
    mc().CheckRateGame();
    EXPECT_EQ(Settings::GetInt("GameplayCounter"), 2);
    // Closing and reopening the same folder makes the next read come from what was saved, not from
    // memory.
    Settings::Close();
    Settings::Open(dir_.string());
    EXPECT_EQ(Settings::GetInt("GameplayCounter"), 2);
    mc().CheckRateGame();
    EXPECT_EQ(Settings::GetInt("GameplayCounter"), 3);

    // At the end of int's range it stays there (UBSan stops the sanitized build on an overflow).
    Settings::SetInt("GameplayCounter", std::numeric_limits<int>::max() - 1);
    // The first call goes from the maximum minus one to the maximum, the second has to leave it
    // there. Unlike the advert count, this one does not wrap to 0.
    for (int k = 0; k < 2; ++k) mc().CheckRateGame();
    EXPECT_EQ(Settings::GetInt("GameplayCounter"), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace orb::test
