/*
 * Counts a match or level down in frame time and, at zero, closes play and starts the end check
 * that suits the mode. OnEnable loads the length and leaves the clock stopped, so startTime must
 * be set after that for Update to count. The flows find the component through the static reference
 * that Awake fills.
 */
#include "match/CountdownTimer.h"

#include <cmath>
#include <cstdio>

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "platform/Engine.h"
#include "platform/ui/Text.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(CountdownTimer, Component)

void CountdownTimer::Reflect(TypeBuilder<CountdownTimer>& t) {
    t.Field("countdownTime", &CountdownTimer::countdownTime)
        .Field("timerText", &CountdownTimer::timerText)
        .Field("currentTime", &CountdownTimer::currentTime)
        .Field("startTime", &CountdownTimer::startTime);
}

void CountdownTimer::Awake() { i = this; }

void CountdownTimer::OnEnable() {
    // Without a game manager, settings or level entry, and in Multiplayer, countdownTime keeps the
    // value it had.
    if (GameManager* gm = GameManager::i.get()) {
        switch (gm->modes) {
            case GameManager::Mode::OfflineTwoPlayer:
            case GameManager::Mode::AI:
                if (MatchSettings::i) countdownTime = MatchSettings::i->matchTime;
                break;
            case GameManager::Mode::Solo:
                if (const GameManager::Levels* level = gm->CurrentLevel()) countdownTime = level->time;
                break;
            case GameManager::Mode::Multiplayer: break;
        }
    }
    currentTime = countdownTime;
    startTime = false;
}

void CountdownTimer::Update() {
    if (!startTime) return;
    if (currentTime > 0) {
        currentTime -= Time::deltaTime;
        UpdateTimerDisplay();
        return;
    }
    // The frame that crosses zero can leave a small negative value; the next one lands here and
    // clears it.
    currentTime = 0;
    UpdateTimerDisplay();
    // Cleared before the end check starts, so one countdown starts it just once.
    startTime = false;
    MagnetGameController* controller = MagnetGameController::i.get();
    if (!controller) return;
    controller->canPlay = false;
    const GameManager::Mode mode = GameManager::i ? GameManager::i->modes : GameManager::Mode::Multiplayer;
    if (mode == GameManager::Mode::OfflineTwoPlayer || mode == GameManager::Mode::AI)
        StartCoroutine(controller->CheckCompleteForTwoPlayer(true));
    else if (mode == GameManager::Mode::Solo)
        StartCoroutine(controller->CheckForCompletion(true));
}

std::string CountdownTimer::Format(float seconds) {
    const float t = seconds > 0 ? seconds : 0;
    const int minutes = static_cast<int>(std::floor(t / 60));
    // Both parts are floored: 125.9 seconds gives 2 and 5, shown as "02:05".
    const int secs = static_cast<int>(std::floor(std::fmod(t, 60.0f)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, secs);
    return buf;
}

void CountdownTimer::UpdateTimerDisplay() {
    if (timerText) timerText->text = Format(currentTime);
}

}  // namespace orb
