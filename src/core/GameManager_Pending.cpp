// Placeholder bodies for the game manager's operations that belong to the menus (the settings panel
// and the ads glue), so the game links before they are written. Each body moves to src/menus/ when it
// is implemented there; delete it here in the same change.
#include "core/GameManager.h"

namespace orb {

// Should call AdsHandler::Instance->ShowShuffleNetworks() once the ads glue exists.
void GameManager::ShowInterstitial() {}
void GameManager::OnSettingsButtonClicked() {}
void GameManager::OnMusicButtonClicked() {}
void GameManager::OnSoundButtonClicked() {}
void GameManager::OnVibrationButtonClicked() {}

}  // namespace orb
