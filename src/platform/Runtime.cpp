#include "platform/Runtime.h"

#include "platform/Background.h"
#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/Input.h"
#include "platform/Sequence.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/services/Ads.h"
#include "platform/services/Dialog.h"
#include "platform/services/GameServices.h"
#include "platform/services/SaveNotice.h"
#include "platform/ui/UI.h"

namespace orb {

void ResetRuntime() {
    // The world goes first, while every service still stands: its objects' last callbacks (a loading
    // screen that gives the banner back) find the services as the game left them. An advert's own
    // objects go with the world, and the engine's reset lifts its pause.
    World::Get().Clear();
    Ads::Reset();
    Dialog::Reset();
    Background::Reset();
    Input::Reset();
    UI::Reset();
    Scheduler::Clear();
    Tweens::Clear();
    EventLog::Reset();
    Engine::Get().Reset();
    Application::ClearQuit();
    GameServices::Reset();
    SaveNotice::Reset();
}

}  // namespace orb
