// The app in the background: the window's own events (pushed onto SDL's queue, taken by a window's
// Pump) put it there and bring it back; meanwhile the desktop loop runs no frame, draws nothing and
// sleeps, and the audio device plays nothing. Coming back leaves every pause the game holds alone.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Background.h"
#include "platform/LiveLoop.h"
#include "platform/PlatformTypes.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Window.h"
#include "support/EngineFixture.h"
#include "support/LoopHarness.h"
#include "support/WaveDevice.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

void Push(Uint8 windowEvent) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = windowEvent;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

int AppEvents(const char* action) {
    int n = 0;
    for (const Json& e : EventLog::All()) n += e["kind"] == "app" && e["action"] == action;
    return n;
}

class BackgroundTest : public EngineFixture {
protected:
    static inline fs::path dir;
    static void SetUpTestSuite() {
        // OpenAL's wave writer is the output device: real voices with real states, no sound card.
        dir = fs::temp_directory_path() / ("orb_background_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("ALSOFT_CONF", WriteWaveDeviceConf(dir).c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("ALSOFT_CONF");
        fs::remove_all(dir);
    }
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        Physics::SetGravity({0, -9.81f, 0});
        Audio::SetDeviceEnabled(true);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        Audio::Shutdown();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // The desktop loop on a window that was never opened: its event queue is all it has.
    struct Harness {
        Window window;
        LoopHarness run{[this] { return window.Pump(); }};
    };

    static AudioSource* Music() {
        auto* s = World::Get().CreateObject("Music")->AddComponent<AudioSource>();
        s->clip = {"music"};
        s->loop = true;
        s->Play();
        return s;
    }
};

TEST_F(BackgroundTest, WindowEventsPutTheAppInTheBackgroundAndBack) {
    struct Step {
        std::vector<Uint8> events;  // pushed, then one Pump
        bool background;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        int spells;
    } cases[] = {
        {"minimised and restored", {{{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_LOST}, true}, {{SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}, false}}, 1},
        {"minimised, maximised from the task bar", {{{SDL_WINDOWEVENT_MINIMIZED}, true}, {{SDL_WINDOWEVENT_MAXIMIZED}, false}}, 1},
        {"hidden and shown", {{{SDL_WINDOWEVENT_HIDDEN}, true}, {{SDL_WINDOWEVENT_SHOWN}, false}}, 1},
        {"another window takes the focus", {{{SDL_WINDOWEVENT_FOCUS_LOST}, true}, {{SDL_WINDOWEVENT_FOCUS_GAINED}, false}}, 1},
        // Each reason keeps it away on its own until that reason is gone.
        {"focus comes back before the window does",
         {{{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}, true}, {{SDL_WINDOWEVENT_FOCUS_GAINED}, true}, {{SDL_WINDOWEVENT_RESTORED}, false}},
         1},
        {"restored without the focus",
         {{{SDL_WINDOWEVENT_MINIMIZED}, true}, {{SDL_WINDOWEVENT_FOCUS_LOST}, true}, {{SDL_WINDOWEVENT_RESTORED}, true}, {{SDL_WINDOWEVENT_FOCUS_GAINED}, false}},
         1},
        {"hidden while minimised", {{{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}, true}, {{SDL_WINDOWEVENT_RESTORED}, true}, {{SDL_WINDOWEVENT_SHOWN}, false}}, 1},
        {"away and back between two looks", {{{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, false}}, 1},
        // A window that never hears of its focus (no window manager) is in the foreground.
        {"resized, moved, exposed, pointer in and out",
         {{{SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}, false}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEngine();
        EventLog::Clear();
        Window window;
        for (size_t k = 0; k < c.steps.size(); ++k) {
            for (Uint8 e : c.steps[k].events) Push(e);
            ASSERT_TRUE(window.Pump());
            EXPECT_EQ(Background::active(), c.steps[k].background) << "after step " << k;
            EXPECT_EQ(window.background(), c.steps[k].background) << "after step " << k;
        }
        EXPECT_EQ(Background::spells(), c.spells);
        EXPECT_EQ(AppEvents("background"), c.spells);
        EXPECT_EQ(AppEvents("foreground"), c.spells);
    }
}

// Minimised, hidden or unfocused for a long while: the clock, a tween, a falling body and the music
// all stay where they were, the loop draws nothing and sleeps on every wake-up; back, the first frame
// is one ordinary frame and everything goes on from where it stood.
TEST_F(BackgroundTest, TheLoopRunsAndDrawsNothingWhileAwayAndResumesWithAnOrdinaryFrame) {
    const struct {
        const char* name;
        Uint8 away, back;
    } kinds[] = {{"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                 {"hidden", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
                 {"unfocused", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ResetEngine();
        Harness h;
        GameObject* slider = World::Get().CreateObject("Slider");
        Tweens::Move(slider->transform(), {10, 0, 0}, 5);
        GameObject* ball = World::Get().CreateObject("Ball");
        ball->transform()->SetPosition({0, 50, 0});
        ball->AddComponent<SphereCollider>()->radius = 0.5f;
        ball->AddComponent<RigidBody>();
        AudioSource* music = Music();
        ASSERT_TRUE(Audio::hasDevice()) << "the wave writer did not open";
        h.run.Steps(30);
        ASSERT_TRUE(music->voicePlaying());

        const double time = Time::time;
        const int64_t frames = Time::frameCount;
        const int presents = h.run.presents;
        const Vec3 slid = slider->transform()->position(), fell = ball->transform()->position();
        const float heard = music->time();
        ASSERT_GT(slid.x, 0);
        ASSERT_LT(fell.y, 50);

        Push(kind.away);
        h.run.Steps(400);  // 100 s on the loop's clock
        EXPECT_EQ(h.run.waits, 400) << "every wake-up in the background sleeps";
        EXPECT_EQ(h.run.presents, presents) << "a frame was drawn in the background";
        EXPECT_EQ(Time::frameCount, frames);
        EXPECT_EQ(Time::time, time);
        EXPECT_EQ(slider->transform()->position(), slid);
        EXPECT_EQ(ball->transform()->position(), fell);
        EXPECT_FALSE(music->voicePlaying()) << "the music plays on in the background";
        EXPECT_TRUE(Audio::held());

        Push(kind.back);
        h.run.Steps(1);
        EXPECT_TRUE(music->voicePlaying());
        EXPECT_EQ(h.run.presents, presents + 1);
        EXPECT_EQ(Time::frameCount, frames + 1);
        EXPECT_NEAR(Time::unscaledDeltaTime, 1.0 / 60, 1e-6) << "the first frame back saw the time away";
        EXPECT_NEAR(Time::time, time + 1.0 / 60, 1e-9);
        EXPECT_NEAR(music->time(), heard + 1.0f / 60, 1e-4);
        EXPECT_EQ(h.run.waits, 400);
    }
}

// What the game paused stays paused when the app comes back: a track the player switched off, and
// everything behind a question or an advert (the engine's pause). Effects fall silent in the
// background as the music does.
TEST_F(BackgroundTest, ComingBackLeavesTheGamesOwnPausesAlone) {
    AudioSource* music = Music();
    AudioSource* off = World::Get().CreateObject("Switched off")->AddComponent<AudioSource>();
    off->clip = {"music"};
    off->loop = true;
    off->Play();
    off->Pause();
    AudioSource* effects = World::Get().CreateObject("Effects")->AddComponent<AudioSource>();
    effects->PlayOneShot({"music"});
    Frames(2);
    ASSERT_TRUE(music->voicePlaying());

    ASSERT_TRUE(effects->voicePlaying());

    Background::Enter();
    EXPECT_FALSE(music->voicePlaying());
    EXPECT_FALSE(effects->voicePlaying()) << "an effect plays on in the background";
    Background::Leave();
    EXPECT_TRUE(music->voicePlaying());
    EXPECT_TRUE(effects->voicePlaying());
    EXPECT_FALSE(off->voicePlaying());
    EXPECT_TRUE(off->isPaused());

    Engine::Get().SetPaused(true);  // a question or an advert holds the game
    Frames(1);
    ASSERT_FALSE(music->voicePlaying());
    Background::Enter();
    Background::Leave();
    EXPECT_TRUE(Engine::Get().paused()) << "coming back lifted the game's pause";
    EXPECT_FALSE(music->voicePlaying()) << "coming back played the music behind the question";
    Engine::Get().SetPaused(false);
    Frames(1);
    EXPECT_TRUE(music->voicePlaying());
    EXPECT_FALSE(off->voicePlaying());
}

}  // namespace
}  // namespace orb::test
