// The controller's menu handlers: the way from the main menu into a mode, and home again.
#include <limits>

#include "core/GameManager.h"
#include "core/MagnetGameController.h"

#include "platform/GameObject.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/ui/Button.h"

namespace orb {

namespace {

void SetActive(const Ref<GameObject>& g, bool on) {
    if (g) g->SetActive(on);
}

// A panel that is already hidden has been left: a second tap reaching its button (the same frame, or
// through a second binding) must not start a second loading screen.
bool Left(const Ref<GameObject>& panel) { return panel && !panel->activeInHierarchy(); }

}  // namespace

void MagnetGameController::OnSoloClickedClicked() {
    GameManager* gm = GameManager::i.get();
    if (!gm || Left(MainMenu) || World::Get().reloadPending()) return;
    SetActive(gm->LeaderboardButton, false);
    SetActive(MainMenu, false);
    gm->modes = GameManager::Mode::Solo;
    SetActive(gm->Home, true);
    SetActive(gm->Privacy, false);
    if (!gm->Ad.empty()) World::Get().Instantiate(gm->Ad);
    gm->PlayClick();
}

void MagnetGameController::OnTwoPlayerClicked() {
    GameManager* gm = GameManager::i.get();
    if (!gm || Left(ModeSelection) || World::Get().reloadPending()) return;
    gm->PlayClick();
    SetActive(gm->LeaderboardButton, false);
    gm->modes = GameManager::Mode::OfflineTwoPlayer;
    SetActive(ModeSelection, false);
    SetActive(MatchSetting, true);
    SetActive(gm->Privacy, false);
}

void MagnetGameController::VSAIClicked() {
    GameManager* gm = GameManager::i.get();
    if (!gm || Left(ModeSelection) || World::Get().reloadPending()) return;
    gm->PlayClick();
    SetActive(gm->LeaderboardButton, false);
    gm->modes = GameManager::Mode::AI;
    SetActive(ModeSelection, false);
    SetActive(MatchSetting, true);
    SetActive(gm->Privacy, false);
}

void MagnetGameController::OnHomeButtonClicked() {
    GameManager* gm = GameManager::i.get();
    if (World::Get().reloadPending()) return;  // one reload however often it is tapped
    if (home)
        if (auto* button = home->GetComponent<Button>()) button->interactable = false;
    if (gm) {
        SetActive(gm->SettingImage, true);
        SetActive(gm->MoneyImage, true);
        SetActive(gm->Home, false);
        SetActive(gm->LevelBG, false);
    }
    World::Get().LoadScene(World::Get().ActiveSceneIndex());
}

void MagnetGameController::CheckRateGame() {
    // Nothing reads the counter yet; it is kept for a rating prompt, where "very many games" is all
    // that matters: it stops at INT_MAX rather than overflow.
    const int played = orb::Settings::GetInt("GameplayCounter");
    if (played < std::numeric_limits<int>::max()) orb::Settings::SetInt("GameplayCounter", played + 1);
}

}  // namespace orb
