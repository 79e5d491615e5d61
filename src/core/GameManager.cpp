/*
 * Keeps the player's money and solo level across scene reloads and links them to the stored
 * settings and the leaderboard. Awake settles which instance is the live one, then loads the
 * stored values, and the other methods work on what it loaded. Money is stored at every change but
 * reported only at Awake or through the leaderboard calls.
 */
#include "core/GameManager.h"

#include "core/VibrationManager.h"
#include "platform/GameObject.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/services/GameServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(GameManager, Component)

void GameManager::Levels::Reflect(RecordBuilder<Levels>& b) {
    // Each string is the field's registered name, spelling included; renaming the C++ member alone
    // leaves it unchanged.
    b.Field("time", &Levels::time)
        .Field("numberOfMagnets", &Levels::numberOfMagnets)
        .Field("attractionPower", &Levels::attractionPower)
        .Field("magnetStregth", &Levels::magnetStregth);
}

void GameManager::Reflect(TypeBuilder<GameManager>& t) {
    using G = GameManager;
    t.Field("modes", &G::modes)
        .Field("levels", &G::levels)
        .Field("LevelCounter", &G::LevelCounter)
        .Field("totalMoney", &G::totalMoney)
        .Field("leaderboardID", &G::leaderboardID)
        .Field("leaderboardTitle", &G::leaderboardTitle)
        .Field("BG", &G::BG)
        .Field("clickSfx", &G::clickSfx)
        .Field("isMusic", &G::isMusic)
        .Field("isSound", &G::isSound)
        .Field("isSettings", &G::isSettings)
        .Field("canSettings", &G::canSettings)
        .Field("Home", &G::Home)
        .Field("Privacy", &G::Privacy)
        .Field("LeaderboardButton", &G::LeaderboardButton)
        .Field("LevelBG", &G::LevelBG)
        .Field("MoneyImage", &G::MoneyImage)
        .Field("SettingImage", &G::SettingImage)
        .Field("SettingsButtons", &G::SettingsButtons)
        .Field("SettingButton", &G::SettingButton)
        .Field("Settings", &G::Settings)
        .Field("MusicButton", &G::MusicButton)
        .Field("SoundButton", &G::SoundButton)
        .Field("VibrationButton", &G::VibrationButton)
        .Field("musicOn", &G::musicOn)
        .Field("musicOff", &G::musicOff)
        .Field("soundOn", &G::soundOn)
        .Field("soundOff", &G::soundOff)
        .Field("vibrationOn", &G::vibrationOn)
        .Field("vibrationOff", &G::vibrationOff)
        .Field("Ad", &G::Ad);
    t.Method("OnLeaderboardClicked", &G::OnLeaderboardClicked)
        .Method("OnHomeButtonClicked", &G::OnHomeButtonClicked)
        .Method("OnSettingsButtonClicked", &G::OnSettingsButtonClicked)
        .Method("OnMusicButtonClicked", &G::OnMusicButtonClicked)
        .Method("OnSoundButtonClicked", &G::OnSoundButtonClicked)
        .Method("OnVibrationButtonClicked", &G::OnVibrationButtonClicked);
}

void GameManager::Awake() {
    // Taken before `i` is assigned, because the steps further down still need to know which
    // instance this is.
    const bool live = !i;
    if (live) i = this;
    else World::Get().Destroy(gameObject());  // a reload's copy; it goes at the end of the frame
    World::Get().DontDestroyOnLoad(gameObject());
    // The orb:: prefix is required: inside this class, plain Settings names the panel's
    // RectTransform field.
    totalMoney = orb::Settings::GetFloat("Money");
    GameServices::SetTitle(leaderboardID, leaderboardTitle);
    // Has to follow the load above, since it reports whatever totalMoney holds at that moment.
    UpdateLeaderboard();
    // With 10 levels, a stored 10 or -1 becomes 0 below. Only the member is corrected; the stored
    // value stays as it was.
    LevelCounter = orb::Settings::GetInt("LevelCounter");
    // A counter stored by a build with a longer table (or damaged) would index past this one.
    if (LevelCounter < 0 || LevelCounter >= static_cast<int>(levels.size())) LevelCounter = 0;
    // Only the live instance: a reload's copy must not undo the player's vibration switch.
    if (live) VibrationManager::Instance().isVibrate = true;
    // The music runs for the whole run from the surviving instance; a reload's copy must not restart it.
    if (live && BG && isMusic) BG->Play();
}

// Checks the range again because LevelCounter is public and is 0 even for an empty table. The
// pointer reaches into `levels`, so it must not be kept across a change to that vector.
const GameManager::Levels* GameManager::CurrentLevel() const {
    if (LevelCounter < 0 || LevelCounter >= static_cast<int>(levels.size())) return nullptr;
    return &levels[LevelCounter];
}

void GameManager::PlayClick() const {
    if (isSound && clickSfx) clickSfx->Play();
}

// Stores the new total at once, so it outlasts the run; the leaderboard hears of it only at the
// next UpdateLeaderboard.
void GameManager::AddMoney(float money) {
    totalMoney += money;
    orb::Settings::SetFloat("Money", totalMoney);
}

void GameManager::UpdateLeaderboard() { GameServices::ReportScore(static_cast<double>(totalMoney), leaderboardID); }

// Reports before opening the view, because money earned since the last report has only been
// stored.
void GameManager::OnLeaderboardClicked() {
    UpdateLeaderboard();
    ShowLeaderboard();
}

void GameManager::ShowLeaderboard() { GameServices::ShowLeaderboard(leaderboardID); }

void GameManager::OnHomeButtonClicked() {
    if (Home) Home->SetActive(false);
    if (LevelBG) LevelBG->SetActive(false);
    if (MoneyImage) MoneyImage->SetActive(true);
    if (SettingImage) SettingImage->SetActive(true);
    // The reload brings a second copy of this component, which Awake destroys; this instance
    // carries on with its mode, money and level counter unchanged.
    World::Get().LoadScene(World::Get().ActiveSceneIndex());
}

}  // namespace orb
