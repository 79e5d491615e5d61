// The settings panel: its opening and closing geometry over time, taps while it animates, and the
// music, sound and vibration switches.
#include "menus/MenuScene.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace orb::test {
namespace {

// Small readers over the live panel, each looking it up through gm() when called, so a check made
// after more frames sees the current state and not a saved one.
class SettingsPanel : public MenuScene {
protected:
    Vec2 PanelSize() { return gm().Settings->sizeDelta; }
    float SwitchScale() { return gm().SettingsButtons->transform()->localScale().x; }
    float GearZ() { return gm().SettingButton->transform()->localEulerAngles().z; }
    const Sprite& SpriteOf(const Ref<Button>& b) { return b->graphic()->sprite; }
};

TEST_F(SettingsPanel, StartsClosedWithEverySwitchOn) {
    LoadAnswered();
    EXPECT_EQ(PanelSize(), (Vec2{120, 120}));
    EXPECT_EQ(SwitchScale(), 0);
    EXPECT_NEAR(GearZ(), 0, 1e-3);
    EXPECT_EQ(SpriteOf(gm().MusicButton), gm().musicOn);
    EXPECT_EQ(SpriteOf(gm().SoundButton), gm().soundOn);
    EXPECT_EQ(SpriteOf(gm().VibrationButton), gm().vibrationOn);
    EXPECT_TRUE(gm().BG->isPlaying()) << "the music starts with the run";
}

// Two quick taps open the panel once; the gear takes taps again when the 0.4 s chain ends.
TEST_F(SettingsPanel, OpensAndClosesInPointFourSecondsIgnoringTapsMeanwhile) {
    // Each rate starts from a reset engine and a freshly loaded scene, so a panel left by one pass
    // cannot affect the next, and the timings must hold at coarse and fine frame steps alike.
    for (double fps : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE(fps);
        fps_ = fps;
        ResetEngine();
        Ads::Reset();
        LoadAnswered();
        // The log keeps earlier events, so its size before the taps is the starting point for
        // counting the clicks they cause.
        const size_t mark = EventLog::All().size();
        gm().OnSettingsButtonClicked();
        // No frame runs between the two taps. If this one were accepted it would toggle isSettings
        // back to false, which the next check would catch.
        gm().OnSettingsButtonClicked();
        EXPECT_TRUE(gm().isSettings);
        EXPECT_FALSE(gm().canSettings);
        EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u) << "the refused tap makes no sound";

        RunSeconds(0.25);
        EXPECT_NEAR(PanelSize().y, 550, 1e-3) << "the background grows first";
        EXPECT_LT(SwitchScale(), 0.5f);
        EXPECT_FALSE(gm().canSettings);
        // 0.25 s plus 0.15 s makes the full 0.4 s, at which point the gear has made its half turn
        // and unlocks.
        RunSeconds(0.15);
        EXPECT_NEAR(SwitchScale(), 1, 1e-3);
        EXPECT_NEAR(GearZ(), 180, 0.5);
        EXPECT_TRUE(gm().canSettings);

        gm().OnSettingsButtonClicked();
        EXPECT_FALSE(gm().isSettings);
        // Closing mirrors opening: 0.15 s for the switches, then 0.25 s for the background, which
        // is why the two waits are swapped.
        RunSeconds(0.15);
        EXPECT_NEAR(SwitchScale(), 0, 1e-3) << "the switches go first";
        EXPECT_NEAR(PanelSize().y, 550, 1.0);
        RunSeconds(0.25);
        EXPECT_EQ(PanelSize(), (Vec2{120, 120}));
        EXPECT_NEAR(GearZ(), 0, 0.5);
        EXPECT_TRUE(gm().canSettings);
    }
}

TEST_F(SettingsPanel, MusicPausesAndResumesWhereItStopped) {
    LoadAnswered();
    RunSeconds(1);
    AudioSource& bg = *gm().BG;
    const float at = bg.time();
    // Without real progress here, a clip stuck at zero would also pass the resume check below.
    ASSERT_GT(at, 0.9f);
    gm().OnMusicButtonClicked();
    EXPECT_FALSE(gm().isMusic);
    EXPECT_TRUE(bg.isPaused());
    EXPECT_EQ(SpriteOf(gm().MusicButton), gm().musicOff);
    RunSeconds(1);
    gm().OnMusicButtonClicked();
    EXPECT_TRUE(gm().isMusic);
    EXPECT_TRUE(bg.isPlaying());
    // A second went by while paused. A restart would read about 0 and a clip that ran on about 2
    // s, so matching the saved time proves a true resume.
    EXPECT_NEAR(bg.time(), at, 1e-3);
    EXPECT_EQ(SpriteOf(gm().MusicButton), gm().musicOn);

    // The switch lasts through Home, and the music is not started a second time.
    const size_t mark = EventLog::All().size();
    gm().OnMusicButtonClicked();
    World::Get().LoadScene(0);
    Frames(2);
    EXPECT_FALSE(gm().isMusic);
    EXPECT_TRUE(gm().BG->isPaused());
    size_t plays = 0;
    for (size_t k = mark; k < EventLog::All().size(); ++k) {
        const Json& e = EventLog::All()[k];
        // The kind is tested first, and value() supplies an empty string for an absent key, so
        // events of other shapes are passed over.
        if (e["kind"] == "sound" && e.value("clip", "") == "music" && e.value("action", "") == "play") ++plays;
    }
    EXPECT_EQ(plays, 0u) << "the reload's copy of the game manager starts no music";
}

TEST_F(SettingsPanel, SoundClicksOnlyWhileOnAndVibrationFollowsItsSwitch) {
    LoadAnswered();
    size_t mark = EventLog::All().size();
    gm().OnSoundButtonClicked();
    EXPECT_FALSE(gm().isSound);
    EXPECT_EQ(SpriteOf(gm().SoundButton), gm().soundOff);
    EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u) << "sound was still on";
    gm().OnSoundButtonClicked();
    EXPECT_TRUE(gm().isSound);
    EXPECT_EQ(SpriteOf(gm().SoundButton), gm().soundOn);
    // The mark was not moved, so the count of one covers both taps: the first clicked, the second
    // added nothing.
    EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u) << "turning it on plays none";

    mark = EventLog::All().size();
    gm().OnVibrationButtonClicked();
    EXPECT_FALSE(VibrationManager::Instance().isVibrate);
    EXPECT_EQ(SpriteOf(gm().VibrationButton), gm().vibrationOff);
    // Called directly, so the silence is the manager's own doing and does not depend on which
    // button was tapped.
    VibrationManager::Instance().SoftVibration();
    EXPECT_EQ(Since(mark, "haptic"), 0u) << "no pulse of its own, and none while off";
    gm().OnVibrationButtonClicked();
    EXPECT_TRUE(VibrationManager::Instance().isVibrate);
    EXPECT_EQ(SpriteOf(gm().VibrationButton), gm().vibrationOn);
}

}  // namespace
}  // namespace orb::test
