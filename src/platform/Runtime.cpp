#include "platform/Runtime.h"

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/Input.h"
#include "platform/Sequence.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/services/Ads.h"
#include "platform/services/GameServices.h"
#include "platform/ui/UI.h"

namespace orb {

void ResetRuntime() {
    // Before the world goes: an advert on screen owns objects in it and may hold the game paused.
    Ads::Reset();
    World::Get().Clear();
    Input::Reset();
    UI::Reset();
    Scheduler::Clear();
    Tweens::Clear();
    EventLog::Clear();
    Engine::Get().Reset();
    GameServices::Reset();
}

}  // namespace orb
