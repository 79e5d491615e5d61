/*
 * Describes the controller to the reflection system, publishes the live instance through `i`, and
 * runs the per-frame work. Awake claims `i`, Start prepares the frame rate and the top buttons,
 * and Update does nothing until canPlay is set, which in solo happens when SetMagnetsInPlace has
 * finished the tray. The small helpers at the end are shared by the class's other operations and
 * accept missing objects, so callers can pass on what they found and test the result once.
 */
#include "core/MagnetGameController.h"

#include "core/GameManager.h"
#include "core/Magnet.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/audio/AudioSource.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/physics/Colliders.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(MagnetGameController, Component)

void MagnetGameController::Reflect(TypeBuilder<MagnetGameController>& t) {
    using C = MagnetGameController;
    // The strings are the names under which scene data refers to the members. CheckGameContent
    // looks up several of them, such as "userMagnetPlaces" and "betSounds", directly in the JSON,
    // so a renamed string must change there too. Mind popUpText and popUptext, which differ only
    // in case: the first refers to a Text label, the second is a plain string.
    t.Field("userMagnets", &C::userMagnets)
        .Field("userMagnetPlaces", &C::userMagnetPlaces)
        .Field("secondMagnetPlaces", &C::secondMagnetPlaces)
        .Field("tempMagnets", &C::tempMagnets)
        .Field("collidedMagnets", &C::collidedMagnets)
        .Field("currentSelectedMagnet", &C::currentSelectedMagnet)
        .Field("selectMagnet", &C::selectMagnet)
        .Field("canPlay", &C::canPlay)
        .Field("indicator", &C::indicator)
        .Field("Indicator1", &C::Indicator1)
        .Field("Indicator2", &C::Indicator2)
        .Field("isFirstTime", &C::isFirstTime)
        .Field("numberOfMagnets", &C::numberOfMagnets)
        .Field("numberOfMagnets1", &C::numberOfMagnets1)
        .Field("temp", &C::temp)
        .Field("counter", &C::counter)
        .Field("moveBack", &C::moveBack)
        .Field("alreadyRunningBack", &C::alreadyRunningBack)
        .Field("isCompleted", &C::isCompleted)
        .Field("isFirstPlayer", &C::isFirstPlayer)
        .Field("isSecondPlayer", &C::isSecondPlayer)
        .Field("canFirstPick", &C::canFirstPick)
        .Field("canSecondPick", &C::canSecondPick)
        .Field("isTurn", &C::isTurn)
        .Field("timeLeft", &C::timeLeft)
        .Field("randomNoForAI", &C::randomNoForAI)
        .Field("matchDecided", &C::matchDecided)
        .Field("difficultyCounter", &C::difficultyCounter)
        .Field("difficultyCounterLimit", &C::difficultyCounterLimit)
        .Field("raycastObject", &C::raycastObject)
        .Field("Hand", &C::Hand)
        .Field("Hand2", &C::Hand2)
        .Field("Hand1", &C::Hand1)
        .Field("Hand3", &C::Hand3)
        .Field("handStartPos", &C::handStartPos)
        .Field("handStartPos1", &C::handStartPos1)
        .Field("board", &C::board)
        .Field("timer", &C::timer)
        .Field("number", &C::number)
        .Field("numberOfMagnetsText", &C::numberOfMagnetsText)
        .Field("timer1", &C::timer1)
        .Field("home", &C::home)
        .Field("popUp", &C::popUp)
        .Field("popUpText", &C::popUpText)
        .Field("popUptext", &C::popUptext)
        .Field("MainMenu", &C::MainMenu)
        .Field("ModeSelection", &C::ModeSelection)
        .Field("MatchSetting", &C::MatchSetting)
        .Field("player1", &C::player1)
        .Field("player2", &C::player2)
        .Field("player1Name", &C::player1Name)
        .Field("player2Name", &C::player2Name)
        .Field("player1timelefttext", &C::player1timelefttext)
        .Field("player2timelefttext", &C::player2timelefttext)
        .Field("player1timeImage", &C::player1timeImage)
        .Field("player2timeImage", &C::player2timeImage)
        .Field("outOfTime", &C::outOfTime)
        .Field("outOfTimeText", &C::outOfTimeText)
        .Field("pickSfx", &C::pickSfx)
        .Field("placedSfx", &C::placedSfx)
        .Field("rollUp", &C::rollUp)
        .Field("typpingSfx", &C::typpingSfx)
        .Field("betSound", &C::betSound)
        .Field("betSounds", &C::betSounds)
        .Field("CollideSounds", &C::CollideSounds)
        .Field("hitFx", &C::hitFx)
        .Field("confettiFx", &C::confettiFx);
    // Makes these handlers reachable by name, the way a button's onClick entry names its method.
    // Renaming a string here breaks the scene entries that use it.
    t.Method("OnPlayButtonClicked", &C::OnPlayButtonClicked)
        .Method("StartTwoPlayer", &C::StartTwoPlayer)
        .Method("StartAIMatch", &C::StartAIMatch)
        .Method("OnHomeButtonClicked", &C::OnHomeButtonClicked)
        .Method("OnSoloClickedClicked", &C::OnSoloClickedClicked)
        .Method("OnTwoPlayerClicked", &C::OnTwoPlayerClicked)
        .Method("VSAIClicked", &C::VSAIClicked)
        .Method("CheckRateGame", &C::CheckRateGame);
}

// The first live controller keeps `i`; a second one beside it stays unpublished. After a reload
// has destroyed the old object the Ref reads null, so the new scene's controller can claim it.
void MagnetGameController::Awake() {
    if (!i) i = this;
}

// The three objects are tested one by one, so a scene may leave out some of them. Without a
// GameManager they keep the state the scene gave them, but the frame rate is still set.
void MagnetGameController::Start() {
    Application::targetFrameRate = 60;
    if (GameManager* gm = GameManager::i.get()) {
        if (gm->SettingImage) gm->SettingImage->SetActive(true);
        if (gm->MoneyImage) gm->MoneyImage->SetActive(true);
        if (gm->LeaderboardButton) gm->LeaderboardButton->SetActive(true);
    }
}

// While canPlay is false neither the pointer nor the turn clock advances, so no turn time is lost
// during set-up. The flag is read once per frame: if PointerWork clears it, TurnClock still runs
// in that frame.
void MagnetGameController::Update() {
    if (!canPlay) return;
    PointerWork();
    TurnClock();
}

// Null stands both for no object and for an object without a Magnet, so a caller such as
// PickMagnet needs one test for the two cases.
Magnet* MagnetGameController::MagnetOf(GameObject* o) { return o ? o->GetComponent<Magnet>() : nullptr; }

// A slot is free when it has no child, so a magnet occupies its slot from the moment it is
// parented, even while it is still flying there. If slots 0 and 1 are taken, 2 is null and 3 is
// empty, the result is slot 3. A full tray gives null, which the caller must handle.
GameObject* MagnetGameController::FirstFreeSlot(const std::vector<Ref<GameObject>>& slots) {
    for (const auto& s : slots)
        if (s && s->transform()->childCount() == 0) return s.get();
    return nullptr;
}

// Without a GameManager the answer is false, so the game stays silent.
bool MagnetGameController::IsSound() { return GameManager::i && GameManager::i->isSound; }

// Changes only the label; the counters of the class are left to the caller.
void MagnetGameController::SetCountText(int value) {
    if (numberOfMagnetsText) numberOfMagnetsText->text = std::to_string(value);
}

}  // namespace orb
