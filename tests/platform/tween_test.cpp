#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Sequence.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

// Runs a test-supplied step in Update, which comes before the tween update of the frame.
class Hook : public Component {
    ORB_COMPONENT(Hook)
public:
    std::function<void()> onUpdate;
    void Update() override {
        if (!onUpdate) return;
        auto fn = onUpdate;  // the step may clear itself
        fn();
    }
    Sequence TweenAndWait(float seconds, int64_t* tweenFrame, int64_t* waitFrame) {
        Tweens::LocalMoveX(transform(), 1, seconds).OnComplete([tweenFrame] { *tweenFrame = Time::frameCount; });
        co_await WaitForSeconds(seconds);
        *waitFrame = Time::frameCount;
    }
    // Waits `first` seconds (and to the end of that frame when asked), then starts a tween and a wait
    // of `seconds` each, as a timed sequence of the game does.
    Sequence WaitThenTweenAndWait(float first, bool endOfFrame, float seconds, int64_t* resumed, int64_t* tweenFrame,
                                  int64_t* waitFrame) {
        co_await WaitForSeconds(first);
        if (endOfFrame) co_await EndOfFrame();
        *resumed = Time::frameCount;
        co_await TweenAndWait(seconds, tweenFrame, waitFrame);
    }
};

// Runs a step once at the start of a given frame, before the game clock advances, as the input and
// UI systems handle a click.
struct FrameStartHook : EngineSystem {
    int64_t frame = -1;
    std::function<void()> fn;
    void BeginFrame() override {
        if (Time::frameCount == frame && fn) fn();
    }
};
ORB_IMPLEMENT_COMPONENT(Hook, Component)
void Hook::Reflect(TypeBuilder<Hook>&) {}

bool SameRotation(Quat a, Vec3 euler) { return std::fabs(Quat::Dot(a, Quat::Euler(euler))) > 1 - 1e-5f; }

class TweenTest : public EngineFixture {
protected:
    GameObject* Make(const std::string& name, Transform* parent = nullptr) {
        return World::Get().CreateObject(name, parent);
    }
    static int Elapsed() { return static_cast<int>(Time::frameCount); }
};

// ---- Easing curves ----

TEST(EaseTest, EveryCurveRunsFromZeroToOne) {
    for (int k = 0; k <= static_cast<int>(Ease::InOutBounce); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Evaluate(static_cast<Ease>(k), 0), 0.0f);
        EXPECT_EQ(Evaluate(static_cast<Ease>(k), 1), 1.0f);
    }
}

TEST(EaseTest, KnownValues) {
    struct Case { Ease e; float t; float v; };
    const Case cases[] = {
        {Ease::Linear, 0.5f, 0.5f},        {Ease::InQuad, 0.5f, 0.25f},        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},  {Ease::InOutQuad, 0.75f, 0.875f},   {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},    {Ease::InOutCubic, 0.25f, 0.0625f}, {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},   {Ease::InOutQuart, 0.5f, 0.5f},     {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},  {Ease::InOutQuint, 0.5f, 0.5f},     {Ease::InSine, 0.5f, 0.2928932f},
        {Ease::OutSine, 0.5f, 0.7071068f}, {Ease::InOutSine, 0.25f, 0.1464466f}, {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},   {Ease::InOutExpo, 0.25f, 0.015625f}, {Ease::InCirc, 0.5f, 0.1339746f},
        {Ease::OutCirc, 0.5f, 0.8660254f}, {Ease::InOutCirc, 0.5f, 0.5f},      {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f}, {Ease::InOutBack, 0.25f, -0.0996818f}, {Ease::InOutBack, 0.75f, 1.0996818f},
        {Ease::InElastic, 0.5f, -0.015625f}, {Ease::OutElastic, 0.5f, 1.015625f}, {Ease::InOutElastic, 0.5f, 0.5f},
        {Ease::OutBounce, 0.25f, 0.47265625f}, {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, 0.25f, 0.1171875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.e));
        EXPECT_NEAR(Evaluate(c.e, c.t), c.v, 1e-5f) << "t=" << c.t;
    }
}

TEST(EaseTest, BackCurvesOvershootByTenPercent) {
    // With 1.70158 the out-back peak is 1.1 at t ~ 0.58 and the in-back dip -0.1 at t ~ 0.42.
    float peak = 0, peakAt = 0, dip = 0, dipAt = 0;
    for (int k = 0; k <= 1000; ++k) {
        float t = k / 1000.0f;
        if (Evaluate(Ease::OutBack, t) > peak) { peak = Evaluate(Ease::OutBack, t); peakAt = t; }
        if (Evaluate(Ease::InBack, t) < dip) { dip = Evaluate(Ease::InBack, t); dipAt = t; }
    }
    EXPECT_NEAR(peak, 1.1f, 1e-3f);
    EXPECT_NEAR(peakAt, 0.58f, 0.02f);
    EXPECT_NEAR(dip, -0.1f, 1e-3f);
    EXPECT_NEAR(dipAt, 0.42f, 0.02f);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    GameObject* g = Make("g");
    Tweens::LocalMoveX(g->transform(), 1, 1);
    Frames(30);
    EXPECT_NEAR(g->transform()->localPosition().x, 0.75f, 1e-4f);
}

// ---- Timing ----

TEST_F(TweenTest, CompletionFrameAndFinalValueAcrossFrameRates) {
    // 0.3 s is 43.2 frames at 144 fps: the loop and delay cases only land on these frames if the time
    // past each boundary carries over.
    struct Case {
        const char* name;
        float delay;
        int loops;
        LoopType type;
        int frames[3];  // at 30, 60, 144 fps
        float finalX;
    };
    const Case cases[] = {
        {"plain", 0, 1, LoopType::Restart, {9, 18, 44}, 2},
        {"delay 0.2", 0.2f, 1, LoopType::Restart, {15, 30, 72}, 2},
        {"restart x2", 0, 2, LoopType::Restart, {18, 36, 87}, 2},
        {"yoyo x2", 0, 2, LoopType::Yoyo, {18, 36, 87}, 1},
        {"incremental x3", 0, 3, LoopType::Incremental, {27, 54, 130}, 4},
    };
    const int fpsList[] = {30, 60, 144};
    for (int f = 0; f < 3; ++f)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(fpsList[f]));
            ResetEngine();
            GameObject* g = Make("g");
            g->transform()->SetLocalPosition({1, 5, 0});
            int calls = 0;
            int64_t doneAt = -1;
            Tween tw = Tweens::LocalMove(g->transform(), {2, 5, 0}, 0.3f)
                           .SetDelay(c.delay)
                           .SetLoops(c.loops, c.type)
                           .OnComplete([&] { ++calls; doneAt = Time::frameCount; });
            Frames(c.frames[f] + 20, fpsList[f]);
            EXPECT_EQ(doneAt, c.frames[f]);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(g->transform()->localPosition(), (Vec3{c.finalX, 5, 0}));
            EXPECT_FALSE(tw.IsActive());
            EXPECT_EQ(Tweens::Running(), 0);
        }
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheNextUpdate) {
    GameObject* g = Make("g");
    int64_t doneAt = -1;
    Tweens::Scale(g->transform(), 0.0f, 0).OnComplete([&] { doneAt = Time::frameCount; });
    EXPECT_EQ(g->transform()->localScale(), (Vec3{1, 1, 1}));  // nothing happens at creation
    Frames(1);
    EXPECT_EQ(g->transform()->localScale(), (Vec3{0, 0, 0}));
    EXPECT_EQ(doneAt, 1);
}

TEST_F(TweenTest, TweensFromUpdateAdvanceThatFrameAndFromCompletionTheNext) {
    GameObject* g = Make("g");
    auto* hook = g->AddComponent<Hook>();
    Transform* t = g->transform();
    const float twoFrames = 2.0f / 60;
    std::vector<std::string> log;
    hook->onUpdate = [&] {
        hook->onUpdate = nullptr;
        Tweens::LocalMoveX(t, 1, twoFrames).SetEase(Ease::Linear).OnComplete([&] {
            log.push_back("x@" + std::to_string(Time::frameCount));
            Tweens::LocalMoveY(t, 1, twoFrames).SetEase(Ease::Linear).OnComplete([&] {
                log.push_back("y@" + std::to_string(Time::frameCount));
            });
        });
    };
    Frames(1);
    EXPECT_NEAR(t->localPosition().x, 0.5f, 1e-4f);
    Frames(1);
    EXPECT_EQ(t->localPosition().x, 1.0f);
    EXPECT_EQ(t->localPosition().y, 0.0f);  // created by the completion step: not advanced yet
    Frames(1);
    EXPECT_NEAR(t->localPosition().y, 0.5f, 1e-4f);
    Frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"x@2", "y@4"}));
}

TEST_F(TweenTest, TweenCompletesTheFrameBeforeAnEqualWaitResumes) {
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        ResetEngine();
        auto* hook = Make("g")->AddComponent<Hook>();
        int64_t tweenFrame = -1, waitFrame = -1;
        hook->onUpdate = [&] {
            hook->onUpdate = nullptr;
            hook->StartCoroutine(hook->TweenAndWait(0.3f, &tweenFrame, &waitFrame));
        };
        Frames(80, fps);
        ASSERT_GT(tweenFrame, 0);
        EXPECT_EQ(waitFrame, tweenFrame + 1);
    }
}

// Which frame a tween and a wait count first depends on where in the frame they start: a tween made
// before the frame's tween update counts that frame's delta; a wait counts from the game time at its
// start, which a click handler sees before the clock advances and a sequence sees after it. Frames
// counted from the start of the run; a 0.3 s tween and a 0.3 s wait started together.
TEST_F(TweenTest, WhereASequenceStartsDecidesTheFirstCountedFrame) {
    enum class From { SequenceAfterWait, SequenceAfterEndOfFrame, FrameStart };
    struct Case {
        const char* name;
        From from;
        int fps;
        int64_t resumed, tween, wait;  // resumed: frame the 0.5 s wait ended (or the click's frame)
    };
    const Case cases[] = {
        {"after a wait, 30 fps", From::SequenceAfterWait, 30, 16, 24, 25},
        {"after a wait, 144 fps", From::SequenceAfterWait, 144, 73, 116, 117},
        {"after end of frame, 30 fps", From::SequenceAfterEndOfFrame, 30, 16, 25, 25},
        {"after end of frame, 144 fps", From::SequenceAfterEndOfFrame, 144, 73, 117, 117},
        {"click handler, 30 fps", From::FrameStart, 30, 16, 24, 24},
        {"click handler, 144 fps", From::FrameStart, 144, 73, 116, 116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEngine();
        auto* hook = Make("g")->AddComponent<Hook>();
        int64_t resumed = -1, tweenFrame = -1, waitFrame = -1;
        FrameStartHook atStart;
        if (c.from == From::FrameStart) {
            atStart.frame = c.resumed;
            atStart.fn = [&] {
                resumed = Time::frameCount;
                hook->StartCoroutine(hook->TweenAndWait(0.3f, &tweenFrame, &waitFrame));
            };
            Engine::Get().AddSystem(&atStart, Phase::UI);  // where a click handler runs
        } else {
            hook->onUpdate = [&] {
                hook->onUpdate = nullptr;
                hook->StartCoroutine(hook->WaitThenTweenAndWait(0.5f, c.from == From::SequenceAfterEndOfFrame, 0.3f, &resumed,
                                                                &tweenFrame, &waitFrame));
            };
        }
        Frames(static_cast<int>(c.wait) + 5, c.fps);
        Engine::Get().RemoveSystem(&atStart);
        EXPECT_EQ(resumed, c.resumed);
        EXPECT_EQ(tweenFrame, c.tween);
        EXPECT_EQ(waitFrame, c.wait);
    }
}

TEST_F(TweenTest, DelayReadsTheStartValueWhenItEnds) {
    GameObject* g = Make("g");
    Transform* t = g->transform();
    Tweens::LocalMoveX(t, 5, 1).SetEase(Ease::Linear).SetDelay(0.5f);
    Frames(10);
    EXPECT_EQ(t->localPosition().x, 0.0f);
    t->SetLocalPosition({3, 0, 0});  // moved during the delay: the tween starts from here
    Frames(19);
    EXPECT_EQ(t->localPosition().x, 3.0f);  // still in the delay: untouched
    Frames(31);
    EXPECT_NEAR(t->localPosition().x, 4.0f, 1e-4f);
}

TEST_F(TweenTest, EndlessIncrementalSpinDoesNotDrift) {
    // The marker spin: one turn per cycle, forever. 4338 frames at 144 fps is 30.125 s, 100 5/12 turns.
    GameObject* g = Make("g");
    Tween spin = Tweens::LocalRotate(g->transform(), {0, 0, 360}, 0.3f, RotateMode::FastBeyond360)
                     .SetEase(Ease::Linear)
                     .SetLoops(-1, LoopType::Incremental);
    Frames(4338, 144);
    EXPECT_TRUE(spin.IsActive());
    EXPECT_NEAR(g->transform()->localEulerAngles().z, 150.0f, 0.2f);
}

TEST_F(TweenTest, YoyoRetracesTheForwardCurve) {
    // Going back plays the eased forward leg in reverse: a quarter into the way back sits where the
    // way out was at three quarters (OutQuad 0.9375), not at a fresh ease from the far end (0.25).
    GameObject* g = Make("g");
    Tweens::LocalMoveX(g->transform(), 1, 1).SetLoops(2, LoopType::Yoyo);
    Frames(45);
    float out = g->transform()->localPosition().x;
    Frames(30);
    EXPECT_NEAR(g->transform()->localPosition().x, out, 1e-4f);
    EXPECT_NEAR(out, 0.9375f, 1e-4f);
}

TEST_F(TweenTest, LaterTweenOnTheSamePropertyShows) {
    GameObject* g = Make("g");
    Tweens::Scale(g->transform(), 1.3f, 0.2f);
    Tweens::Scale(g->transform(), 1.0f, 0.2f);
    Tweens::Scale(g->transform(), 1.3f, 0.2f);
    Frames(6);
    EXPECT_GT(g->transform()->localScale().x, 1.0f);
    Frames(10);
    EXPECT_EQ(g->transform()->localScale(), (Vec3{1.3f, 1.3f, 1.3f}));
}

// ---- Killing and targets ----

TEST_F(TweenTest, KillWithoutCompletingLeavesTheValue) {
    GameObject* g = Make("g");
    Transform* t = g->transform();
    bool called = false;
    Tween tw = Tweens::LocalMoveX(t, 1, 1).OnComplete([&] { called = true; });
    Frames(30);
    float x = t->localPosition().x;
    tw.Kill();
    Frames(60);
    EXPECT_EQ(t->localPosition().x, x);
    EXPECT_FALSE(called);
    EXPECT_FALSE(tw.IsActive());
    EXPECT_EQ(Tweens::Running(), 0);
    // Setters and kills on an ended or empty handle change nothing.
    tw.SetEase(Ease::Linear).SetDelay(1).SetLoops(3).OnComplete([&] { called = true; }).Kill(true);
    Tween{}.SetEase(Ease::Linear).Kill(true);
    EXPECT_FALSE(called);
    EXPECT_EQ(t->localPosition().x, x);
}

TEST_F(TweenTest, KillCompletingJumpsToTheEndOfTheLastLoop) {
    struct Case { const char* name; float delay; int loops; LoopType type; float finalX; };
    const Case cases[] = {
        {"plain", 0, 1, LoopType::Restart, 2},
        {"still in delay", 5, 1, LoopType::Restart, 2},
        {"yoyo x2", 0, 2, LoopType::Yoyo, 1},
        {"incremental x3", 0, 3, LoopType::Incremental, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEngine();
        GameObject* g = Make("g");
        g->transform()->SetLocalPosition({1, 0, 0});
        int calls = 0;
        Tween tw = Tweens::LocalMoveX(g->transform(), 2, 1).SetDelay(c.delay).SetLoops(c.loops, c.type)
                       .OnComplete([&] { ++calls; });
        Frames(10);
        tw.Kill(true);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(g->transform()->localPosition().x, c.finalX);
        Frames(10);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(g->transform()->localPosition().x, c.finalX);
    }
}

TEST_F(TweenTest, KillByObjectStopsOnlyThatObjectsTweens) {
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    int calls = 0;
    float fill = 0;
    Tweens::LocalMoveX(a->transform(), 1, 1).OnComplete([&] { ++calls; });
    Tweens::Float(a, [&] { return fill; }, [&](float v) { fill = v; }, 1, 1).OnComplete([&] { ++calls; });
    Tween other = Tweens::LocalMoveX(b->transform(), 1, 1);
    Frames(10);
    EXPECT_EQ(Tweens::Kill(a), 2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(other.IsActive());
    EXPECT_EQ(Tweens::Running(), 1);
    EXPECT_EQ(Tweens::Kill(a), 0);

    Tweens::Scale(a->transform(), 2.0f, 1).OnComplete([&] { ++calls; });
    EXPECT_EQ(Tweens::Kill(a, true), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a->transform()->localScale(), (Vec3{2, 2, 2}));
}

TEST_F(TweenTest, DestroyedTargetEndsSilently) {
    // The setter writes into a component of the target: if a tween outlived its object, ASan would see it.
    GameObject* parent = Make("parent");
    GameObject* child = Make("child", parent->transform());
    auto* hook = child->AddComponent<Hook>();
    int calls = 0;
    Tweens::LocalMoveX(parent->transform(), 1, 0.5f).OnComplete([&] { ++calls; });
    Tweens::Float(child, [hook] { return hook->transform()->localPosition().y; },
                  [hook](float v) { hook->transform()->SetLocalPosition({0, v, 0}); }, 1, 0.5f)
        .OnComplete([&] { ++calls; });
    Tween unbound = Tweens::Float(nullptr, [] { return 0.0f; }, [](float) {}, 1, 0.5f).OnComplete([&] { ++calls; });
    Frames(29);
    // Destroyed in the frame both would have completed, before the tween update: neither completes,
    // the child's only through its parent.
    parent->AddComponent<Hook>()->onUpdate = [parent] { World::Get().Destroy(parent); };
    Frames(1);
    EXPECT_EQ(calls, 1);  // only the tween with no object
    EXPECT_FALSE(unbound.IsActive());
    Frames(5);
    EXPECT_EQ(Tweens::Running(), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(TweenTest, CompletionStepMayRestructure) {
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    std::vector<std::string> log;
    Tween self;
    Tween victim = Tweens::LocalMoveZ(b->transform(), 9, 1).OnComplete([&] { log.push_back("victim"); });
    self = Tweens::LocalMoveX(a->transform(), 1, 0.1f).OnComplete([&] {
        log.push_back("a done");
        self.Kill(true);  // already ending: nothing more
        victim.Kill();
        // A new tween on the object being destroyed dies with it; one on another object runs.
        Tweens::LocalMoveY(a->transform(), 1, 0.1f).OnComplete([&] { log.push_back("a again"); });
        Tweens::LocalMoveY(b->transform(), 1, 0.1f).OnComplete([&] { log.push_back("b done"); });
        World::Get().Destroy(a);
    });
    Frames(30);
    EXPECT_EQ(log, (std::vector<std::string>{"a done", "b done"}));
    EXPECT_EQ(b->transform()->localPosition().y, 1.0f);
    EXPECT_EQ(Tweens::Running(), 0);
}

TEST_F(TweenTest, ClearDuringACompletionStepDropsEverything) {
    GameObject* g = Make("g");
    int later = 0;
    Tweens::LocalMoveX(g->transform(), 1, 0).OnComplete([] { Tweens::Clear(); });
    Tweens::LocalMoveY(g->transform(), 1, 0).OnComplete([&] { ++later; });
    Frames(3);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(g->transform()->localPosition().y, 0.0f);
    EXPECT_EQ(Tweens::Running(), 0);
}

// ---- Kinds of tween ----

TEST_F(TweenTest, RotationModes) {
    GameObject* g = Make("g");
    Transform* t = g->transform();
    Tweens::LocalRotate(t, {0, 0, 720}, 1, RotateMode::FastBeyond360).SetEase(Ease::Linear);
    const std::pair<int, float> beyond[] = {{15, 180}, {30, 360}, {45, 540}, {60, 720}};
    for (auto [frame, z] : beyond) {
        Frames(frame - Elapsed());
        EXPECT_TRUE(SameRotation(t->localRotation(), {0, 0, z})) << "frame " << frame;
    }
    EXPECT_NEAR(t->localEulerAngles().z, 0, 1e-3f);

    // The shortest way from 350 to 10 is +20 through 0, not -340.
    ResetEngine();
    g = Make("g");
    t = g->transform();
    t->SetLocalEulerAngles({0, 0, 350});
    Tweens::LocalRotate(t, {0, 0, 10}, 1).SetEase(Ease::Linear);
    const std::pair<int, float> fast[] = {{15, 355}, {30, 0}, {45, 5}, {60, 10}};
    for (auto [frame, z] : fast) {
        Frames(frame - Elapsed());
        EXPECT_TRUE(SameRotation(t->localRotation(), {0, 0, z})) << "frame " << frame;
    }

    // The shortest way to a full turn is no turn at all.
    ResetEngine();
    g = Make("g");
    Tweens::LocalRotate(g->transform(), {0, 0, 720}, 1).SetEase(Ease::Linear);
    Frames(15);
    EXPECT_TRUE(SameRotation(g->transform()->localRotation(), {0, 0, 0}));
}

TEST_F(TweenTest, LocalJumpHopsAboveTheStraightPath) {
    struct Case { int jumps; Ease ease; float at; Vec3 expect; };
    const Case cases[] = {
        {1, Ease::Linear, 0.5f, {1, 2, 0}},     // peak of the only hop
        {1, Ease::Linear, 0.25f, {0.5f, 1.5f, 0}},
        {2, Ease::Linear, 0.25f, {0.5f, 2, 0}},  // peak of the first of two hops
        {2, Ease::Linear, 0.5f, {1, 0, 0}},      // touching down between hops
        {1, Ease::OutQuad, 0.5f, {1.5f, 2, 0}},  // the path is eased, the hop keeps to the clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.jumps) + " jumps at " + std::to_string(c.at));
        ResetEngine();
        GameObject* g = Make("g");
        Tweens::LocalJump(g->transform(), {2, 0, 0}, 2, c.jumps, 1).SetEase(c.ease);
        Frames(static_cast<int>(c.at * 60 + 0.5f));
        Vec3 p = g->transform()->localPosition();
        EXPECT_NEAR(p.x, c.expect.x, 1e-3f);
        EXPECT_NEAR(p.y, c.expect.y, 1e-3f);
        Frames(60);
        EXPECT_EQ(g->transform()->localPosition(), (Vec3{2, 0, 0}));
    }
}

TEST_F(TweenTest, MoveDrivesWorldPositionUnderAParent) {
    GameObject* parent = Make("parent");
    parent->transform()->SetLocalPosition({10, 0, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    GameObject* child = Make("child", parent->transform());
    Tweens::Move(child->transform(), {12, 4, 0}, 0.5f);
    Frames(30);
    Vec3 world = child->transform()->position(), local = child->transform()->localPosition();
    EXPECT_NEAR(world.x, 12, 1e-4f);
    EXPECT_NEAR(world.y, 4, 1e-4f);
    EXPECT_NEAR(local.x, 1, 1e-4f);
    EXPECT_NEAR(local.y, 2, 1e-4f);
}

TEST_F(TweenTest, GenericTweensDriveTheirSetters) {
    GameObject* g = Make("g");
    Vec2 size{100, 50};
    float fill = 1;
    Tweens::To2(g, [&] { return size; }, [&](Vec2 v) { size = v; }, {200, 50}, 0.5f).SetEase(Ease::Linear);
    Tweens::Float(g, [&] { return fill; }, [&](float v) { fill = v; }, 0, 1).SetEase(Ease::Linear);
    Frames(15);
    EXPECT_NEAR(size.x, 150, 1e-2f);
    EXPECT_NEAR(fill, 0.75f, 1e-4f);
    Frames(45);
    EXPECT_EQ(size, (Vec2{200, 50}));
    EXPECT_EQ(fill, 0.0f);
}

}  // namespace
}  // namespace orb::test
