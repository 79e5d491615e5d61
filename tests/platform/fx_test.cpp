#include <cmath>
#include <string>
#include <vector>

#include "platform/PlatformTypes.h"
#include "platform/Random.h"
#include "platform/SceneLoader.h"
#include "platform/fx/Animator.h"
#include "platform/fx/ParticleEffect.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

class FxTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
    }
};

std::vector<Vec3> Burst(float flutter = 0, float spinSpeed = 180) {
    World::Get().Clear();
    Engine::Get().Reset();
    GameObject* g = World::Get().CreateObject("Sparks");
    auto* fx = g->AddComponent<ParticleEffect>();
    fx->burstCount = 20;
    fx->shape = ParticleShape::Cone;
    fx->flutter = flutter;
    fx->spinSpeed = spinSpeed;
    g->transform()->SetLocalPosition({1, 2, 3});
    fx->Play();
    for (int k = 0; k < 10; ++k) Engine::Get().Frame(1.0 / 60);
    std::vector<Vec3> out;
    for (const Particle& p : fx->particles()) out.push_back(p.position);
    return out;
}

TEST_F(FxTest, ParticlesBurstAtThePlayPositionReplayExactlyAndDie) {
    Random::Seed(7);
    uint64_t before = Random::Next();
    Random::Seed(7);
    std::vector<Vec3> a = Burst();
    EXPECT_EQ(Random::Next(), before);  // the game's own sequence is untouched
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(Burst(), a);
    // How the pieces turn and flutter is looks only: it never moves them.
    EXPECT_EQ(Burst(2, 720), a);
    std::vector<Json> ev;
    for (const Json& e : EventLog::All())
        if (e["kind"] == "particle") ev.push_back(e);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back()["object"], "/Sparks");
    EXPECT_EQ(ev.back()["x"], 1.0);
    EXPECT_EQ(ev.back()["z"], 3.0);

    auto* fx = World::Get().FindByPath("/Sparks")->GetComponent<ParticleEffect>();
    // Cone around up, with gravity pulling down: every particle has left upwards at first.
    for (const Particle& p : fx->particles()) EXPECT_GT(p.position.y, 2.0f);
    // Paused game time freezes them; then they fade and are gone after their lifetime.
    Engine::Get().SetPaused(true);
    Frames(120);
    EXPECT_EQ(fx->particles().size(), 20u);
    Engine::Get().SetPaused(false);
    Frames(60);
    EXPECT_FALSE(fx->isPlaying());
}

constexpr const char* kHand = R"({
  "scene": "hand",
  "objects": [ { "name": "Hand", "children": [ { "name": "Rig",
    "components": { "Animator": { "defaultState": "Still", "states": [
      { "name": "Still", "blendTime": 0.1, "targets": [ { "path": "Finger", "rotation": [0, 0, 0] } ] },
      { "name": "Grab", "trigger": "Pick", "blendTime": 0.2,
        "targets": [ { "path": "Finger", "rotation": [90, 0, 0], "position": [0, 1, 0] }, { "path": "", "scale": 0.5 } ] } ] } },
    "children": [ { "name": "Finger", "position": [0, 2, 0] } ] } ] } ]
})";

TEST_F(FxTest, TriggersBlendToTheirStateAndAreRecorded) {
    std::vector<std::string> errors;
    auto sf = SceneLoader::ParseText(kHand, "hand.json", errors);
    ASSERT_TRUE(sf && SceneLoader::Build(*sf, errors)) << (errors.empty() ? "" : errors[0]);
    GameObject* rig = World::Get().FindByPath("/Hand/Rig");
    Transform* finger = World::Get().FindByPath("/Hand/Rig/Finger")->transform();
    auto* anim = rig->GetComponent<Animator>();
    EXPECT_EQ(anim->currentState(), "Still");
    EXPECT_EQ(finger->localPosition(), (Vec3{0, 2, 0}));  // channels a state leaves out stay as placed

    anim->SetTrigger("Pick");
    Frames(6);  // halfway through the 0.2 s blend
    EXPECT_EQ(anim->currentState(), "Grab");
    EXPECT_NEAR(finger->localPosition().y, 1.5f, 1e-4);
    Frames(6);
    EXPECT_FALSE(anim->isBlending());
    EXPECT_NEAR(finger->localEulerAngles().x, 90, 1e-2);
    EXPECT_NEAR(rig->transform()->localScale().x, 0.5f, 1e-6);

    anim->SetTrigger("Wave");  // no state listens: nothing changes, but the call is recorded
    anim->SetTrigger("Still");
    Frames(12);
    EXPECT_NEAR(finger->localEulerAngles().x, 0, 1e-2);
    EXPECT_NEAR(finger->localPosition().y, 1, 1e-4);  // Still does not animate the position

    std::vector<std::string> triggers;
    for (const Json& e : EventLog::All())
        if (e["kind"] == "animator") {
            EXPECT_EQ(e["object"], "/Hand/Rig");
            triggers.push_back(e["trigger"]);
        }
    EXPECT_EQ(triggers, (std::vector<std::string>{"Pick", "Wave", "Still"}));
}

}  // namespace
}  // namespace orb::test
