// One frame's order: systems run by phase in every hook, whatever order they were added in, and the
// engine's own steps (fixed update, update, sequences, tweens, end-of-frame waits) sit between.
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Sequence.h"
#include "platform/Tween.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

std::vector<std::string> g_log;

struct PhaseProbe : EngineSystem {
    std::string name;
    explicit PhaseProbe(std::string n) : name(std::move(n)) {}
    void BeginFrame() override { g_log.push_back(name + ".BeginFrame"); }
    void FixedStep(float) override { g_log.push_back(name + ".FixedStep"); }
    void LateFrame(float) override { g_log.push_back(name + ".LateFrame"); }
    void Render() override { g_log.push_back(name + ".Render"); }
    void EndFrame() override { g_log.push_back(name + ".EndFrame"); }
};

// Logs its own steps; from its Start a sequence that resumes on the next frame's due waits and then at
// that frame's end, and a tween that logs each advance.
class FrameLogger : public Component {
    ORB_COMPONENT(FrameLogger)
public:
    void Start() override {
        StartCoroutine(Waits());
        Tweens::Float(gameObject(), [] { return 0.0f; }, [](float) { g_log.push_back("tween"); }, 1.0f, 10.0f);
    }
    void FixedUpdate() override { g_log.push_back("FixedUpdate"); }
    bool WantsFixedUpdate() const override { return true; }
    void Update() override { g_log.push_back("Update"); }
    Sequence Waits() {
        co_await WaitForSeconds(0.001);
        g_log.push_back("sequence");
        co_await EndOfFrame();
        g_log.push_back("endOfFrame");
    }
};
ORB_IMPLEMENT_COMPONENT(FrameLogger, Component)
void FrameLogger::Reflect(TypeBuilder<FrameLogger>&) {}

class EngineFrameTest : public EngineFixture {};

TEST_F(EngineFrameTest, SystemsRunByPhaseBetweenTheEnginesOwnSteps) {
    const std::vector<std::pair<Phase, const char*>> phases = {
        {Phase::Input, "input"}, {Phase::UI, "ui"},         {Phase::Record, "record"}, {Phase::PrePhysics, "prePhysics"},
        {Phase::Physics, "physics"}, {Phase::Late, "late"}, {Phase::Render, "render"},
    };
    std::vector<std::unique_ptr<PhaseProbe>> probes;
    for (const auto& [phase, name] : phases) probes.push_back(std::make_unique<PhaseProbe>(name));
    // Added backwards, a second late system after the first: the phase, not the order added, decides.
    auto lateToo = std::make_unique<PhaseProbe>("late2");
    for (size_t k = phases.size(); k-- > 0;) {
        Engine::Get().AddSystem(probes[k].get(), phases[k].first);
        if (phases[k].first == Phase::Late) Engine::Get().AddSystem(lateToo.get(), Phase::Late);
    }
    Engine::Get().AddSystem(probes[0].get(), Phase::Render);  // already in: stays where it is
    World::Get().CreateObject("logger")->AddComponent<FrameLogger>();

    const double step = Time::fixedDeltaTime;  // one fixed step a frame
    Engine::Get().Frame(step);                 // Start: the sequence and the tween begin
    g_log.clear();
    Engine::Get().Frame(step);

    std::vector<std::string> want;
    auto each = [&](const char* hook) {
        for (const auto& [phase, name] : phases) {
            want.push_back(std::string(name) + "." + hook);
            if (phase == Phase::Late) want.push_back(std::string("late2.") + hook);
        }
    };
    each("BeginFrame");
    want.push_back("FixedUpdate");
    each("FixedStep");
    for (const char* s : {"Update", "sequence", "tween"}) want.push_back(s);
    each("LateFrame");
    each("Render");
    want.push_back("endOfFrame");
    each("EndFrame");
    EXPECT_EQ(g_log, want);

    for (auto& p : probes) Engine::Get().RemoveSystem(p.get());
    Engine::Get().RemoveSystem(lateToo.get());
    g_log.clear();
    Engine::Get().Frame(step);
    for (const std::string& e : g_log) EXPECT_EQ(e.find('.'), std::string::npos) << e << " ran after its removal";
}

}  // namespace
}  // namespace orb::test
