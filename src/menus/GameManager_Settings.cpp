// The game manager's settings panel (gear, music, sound and vibration switches) and its hand-over to
// the ads glue. The panel is part of the manager's surviving interface, so its state lasts through
// reloads but not through a restart.
#include <functional>

#include "core/GameManager.h"
#include "core/VibrationManager.h"
#include "menus/AdsHandler.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace orb {

namespace {

constexpr Vec2 kClosedSize{120, 120};
constexpr Vec2 kOpenSize{120, 550};
constexpr float kGearSeconds = 0.4f;
constexpr float kSizeSeconds = 0.25f;
constexpr float kSwitchesSeconds = 0.15f;

void SetSprite(const Ref<Button>& button, const Sprite& sprite) {
    if (!button) return;
    if (Image* image = button->graphic()) image->sprite = sprite;
}

Tween ResizePanel(const Ref<RectTransform>& panel, Vec2 to) {
    if (!panel) return Tween();
    Ref<RectTransform> rect = panel;
    return Tweens::To2(
        panel->gameObject(), [rect] { return rect ? rect->sizeDelta : Vec2{}; },
        [rect](Vec2 v) {
            if (rect) rect->sizeDelta = v;
        },
        to, kSizeSeconds);
}

Tween ScaleSwitches(const Ref<GameObject>& group, float to) {
    if (!group) return Tween();
    return Tweens::Scale(group->transform(), Vec3{to, to, to}, kSwitchesSeconds);
}

// Runs `then` when `tween` completes, or at once when there was nothing to animate.
void Then(Tween tween, std::function<void()> then) {
    if (tween.IsActive()) tween.OnComplete(std::move(then));
    else then();
}

}  // namespace

void GameManager::ShowInterstitial() {
    if (AdsHandler* ads = AdsHandler::Instance.get()) ads->ShowShuffleNetworks();
}

void GameManager::OnSettingsButtonClicked() {
    if (!canSettings) return;
    canSettings = false;
    PlayClick();
    Ref<GameManager> self(this);
    auto done = [self] {
        if (self) self->canSettings = true;
    };
    const bool opening = !isSettings;
    isSettings = opening;
    if (SettingButton)
        Tweens::LocalRotate(SettingButton->transform(), Vec3{0, 0, opening ? 180.0f : 0.0f}, kGearSeconds, RotateMode::Fast);
    if (opening) {
        // Grow the background first, then pop the switches in.
        Then(ResizePanel(Settings, kOpenSize), [self, done] {
            if (!self) return;
            Then(ScaleSwitches(self->SettingsButtons, 1), done);
        });
    } else {
        // Take the switches away first, then shrink the background.
        Then(ScaleSwitches(SettingsButtons, 0), [self, done] {
            if (!self) return;
            Then(ResizePanel(self->Settings, kClosedSize), done);
        });
    }
}

void GameManager::OnMusicButtonClicked() {
    PlayClick();
    if (isMusic) {
        SetSprite(MusicButton, musicOff);
        isMusic = false;
        if (BG) BG->Pause();
    } else {
        SetSprite(MusicButton, musicOn);
        isMusic = true;
        if (BG) BG->Play();  // a paused track resumes where it stopped
    }
}

void GameManager::OnSoundButtonClicked() {
    PlayClick();  // while sound is still on: turning it off clicks, turning it on does not
    if (isSound) {
        SetSprite(SoundButton, soundOff);
        isSound = false;
    } else {
        SetSprite(SoundButton, soundOn);
        isSound = true;
    }
}

void GameManager::OnVibrationButtonClicked() {
    PlayClick();
    VibrationManager& haptics = VibrationManager::Instance();
    if (haptics.isVibrate) {
        SetSprite(VibrationButton, vibrationOff);
        haptics.isVibrate = false;
    } else {
        SetSprite(VibrationButton, vibrationOn);
        haptics.isVibrate = true;
    }
}

}  // namespace orb
