// Placeholder bodies for the controller's operations that belong to the menus, so the game links
// before they are written. Each body moves to src/menus/MagnetGameController_Menu.cpp when it is
// implemented there; delete it here in the same change. None of them does anything yet.
#include "core/MagnetGameController.h"

namespace orb {

void MagnetGameController::OnHomeButtonClicked() {}
void MagnetGameController::OnSoloClickedClicked() {}
void MagnetGameController::OnTwoPlayerClicked() {}
void MagnetGameController::VSAIClicked() {}
void MagnetGameController::CheckRateGame() {}

}  // namespace orb
