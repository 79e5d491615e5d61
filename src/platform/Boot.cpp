#include "platform/Boot.h"

#include "platform/EventLog.h"
#include "platform/Input.h"
#include "platform/audio/Audio.h"
#include "platform/PlatformTypes.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/audio/Audio.h"
#include "platform/fx/Animator.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/services/Ads.h"
#include "platform/services/Dialog.h"
#include "platform/services/GameServices.h"
#include "platform/services/SaveNotice.h"
#include "platform/ui/UI.h"

namespace orb {

void InstallEngineSystems() {
    Input::Install();
    UI::Install();
    Dialog::Install();
    detail::PhysicsWorld::Install();
    // Within the late phase in this order: an advert that closes this frame calls back after the
    // frame's sound, animation and particles have advanced.
    Audio::Install();
    Animator::Install();
    ParticleEffect::Install();
    Ads::Install();
    GameServices::Install();
    SaveNotice::Install();
}

bool Boot(const BootOptions& o, std::vector<std::string>& errors) {
    ResetRuntime();
    EventLog::Limit(EventLog::kDefaultCap, o.eventsRead);
    Screen::width = o.screenW;
    Screen::height = o.screenH;
    InstallEngineSystems();
    if (o.dataDir.empty()) Settings::Close();
    else Settings::Open(o.dataDir);
    Random::Seed(o.seed);
    RegisterPlatformTypes();
    if (o.registerTypes) o.registerTypes();
    if (o.beforeScene && !o.beforeScene()) return false;
    World& w = World::Get();
    w.SetBuildScenes(o.scenes);
    if (!o.loadScene || o.scenes.empty()) return true;
    if (w.LoadSceneNow(0, &errors)) return true;
    if (errors.empty()) errors.push_back(o.scenes[0] + ": cannot load scene");
    return false;
}

void Shutdown() {
    ResetRuntime();
    // After the world, whose sources hold its buffers: an open device at exit is reported by OpenAL
    // and leaves a capture file unfinished.
    Audio::Shutdown();
    Settings::Close();
}

}  // namespace orb
