#pragma once
// The one app-wide component: mode, solo level table and counter, money, sound switches and the
// app-wide interface objects. Survives scene reloads; everything reaches it through `i`.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/NamedEnum.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace orb {

class AudioSource;
class Button;
class RectTransform;

class GameManager : public Component {
    ORB_COMPONENT(GameManager)
public:
    enum class Mode { Solo = 0, OfflineTwoPlayer = 1, AI = 2, Multiplayer = 3 };

    // One solo level, edited in the scene.
    struct Levels {
        float time = 0;             // seconds, loaded into the countdown
        int numberOfMagnets = 0;    // magnets dealt and to be placed
        float attractionPower = 0;  // world units, every magnet's attraction distance
        float magnetStregth = 0;    // force per physics step
        static void Reflect(RecordBuilder<Levels>& b);
    };

    // The live instance; never cleared. A Ref reads null once a reload has destroyed its object.
    static inline Ref<GameManager> i;

    // Mode and levels
    Mode modes = Mode::Solo;
    std::vector<Levels> levels;
    int LevelCounter = 0;  // always a valid index into `levels` once loaded (0 for an empty table)

    // Money and leaderboard
    float totalMoney = 0;
    std::string leaderboardID;
    std::string leaderboardTitle;  // what the leaderboard view calls the board

    // Audio
    Ref<AudioSource> BG;
    Ref<AudioSource> clickSfx;
    bool isMusic = true;
    bool isSound = true;

    // Settings panel state
    bool isSettings = false;
    bool canSettings = true;

    // Interface objects
    Ref<GameObject> Home;
    Ref<GameObject> Privacy;
    Ref<GameObject> LeaderboardButton;
    Ref<GameObject> LevelBG;
    Ref<GameObject> MoneyImage;
    Ref<GameObject> SettingImage;
    Ref<GameObject> SettingsButtons;
    Ref<GameObject> SettingButton;
    Ref<RectTransform> Settings;
    Ref<Button> MusicButton;
    Ref<Button> SoundButton;
    Ref<Button> VibrationButton;
    Sprite musicOn, musicOff, soundOn, soundOff, vibrationOn, vibrationOff;
    Template Ad;  // loading screen, copied with no parent when a mode starts

    void Awake() override;
    // Escape and a phone's back key (implemented with the menus).
    void Update() override;
    // One step back from where the player is: closes the settings panel, leaves the mode selection
    // or the match settings for the main menu, asks before leaving a game or quitting.
    void OnBack();

    void AddMoney(float money);
    void UpdateLeaderboard();
    void OnLeaderboardClicked();
    void ShowLeaderboard();
    void OnHomeButtonClicked();
    void ShowInterstitial();
    // Settings panel (implemented with the menus)
    void OnSettingsButtonClicked();
    void OnMusicButtonClicked();
    void OnSoundButtonClicked();
    void OnVibrationButtonClicked();

    // The current level record, or null when the table is empty.
    const Levels* CurrentLevel() const;
    // Plays clickSfx when sound is on.
    void PlayClick() const;
};

ORB_NAMED_ENUM_CODEC_WRITTEN_AS_NUMBER(GameManager::Mode, "Solo", "OfflineTwoPlayer", "AI", "Multiplayer")

}  // namespace orb
