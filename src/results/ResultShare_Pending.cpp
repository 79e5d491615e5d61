// Placeholder Share handlers of both result screens, so the screens link before the screenshot share
// is written. The share's own file replaces these bodies; delete them here in the same change.
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"

namespace orb {

void LevelCompleteScript::OnShareButtonClicked() {}
void LevelCompleteForTwoPlayer::OnShareButtonClicked() {}

}  // namespace orb
