// What a designer may write in a scene file beyond the plain node: nodes built from templates with
// overrides, enum and flag values by name (numbers still accepted), and comments on any node.
#include <fstream>

#include "platform/GameObject.h"
#include "platform/NamedEnum.h"
#include "platform/PlatformTypes.h"
#include "platform/SceneLoader.h"
#include "platform/World.h"
#include "platform/physics/RigidBody.h"
#include "support/EngineFixture.h"
#include "support/Bytes.h"

namespace orb {

enum class Speed { Slow, Fast, Warp };
// Names pair with enumerators by position, so "Warp" reads as 2; a new enumerator needs its name
// at the same place in this list. Values are written back as numbers, which the last test checks.
ORB_NAMED_ENUM_CODEC_WRITTEN_AS_NUMBER(Speed, "Slow", "Fast", "Warp")

class AuthoringProbe : public Component {
    ORB_COMPONENT(AuthoringProbe)
public:
    // Two members, so that an override naming just one shows whether the other survives.
    struct Record {
        int a = 0;
        int b = 0;
        static void Reflect(RecordBuilder<Record>& r) { r.Field("a", &Record::a).Field("b", &Record::b); }
    };
    int i = 0;
    float f = 0;
    std::vector<int> ints;
    Record record;
    Speed speed = Speed::Slow;
    // Set from "." in the scene text, which resolves to the object that carries the component.
    Ref<GameObject> self;
};
ORB_IMPLEMENT_COMPONENT(AuthoringProbe, Component)
void AuthoringProbe::Reflect(TypeBuilder<AuthoringProbe>& t) {
    // These strings are the keys scene text must use, and they also appear in error paths such as
    // "/speed".
    t.Field("i", &AuthoringProbe::i).Field("f", &AuthoringProbe::f).Field("ints", &AuthoringProbe::ints);
    t.Field("record", &AuthoringProbe::record).Field("speed", &AuthoringProbe::speed).Field("self", &AuthoringProbe::self);
}

namespace test {
namespace {

class SceneAuthoringTest : public EngineFixture {
protected:
    // Registration comes after the base set-up and before any Load, since the scene texts name
    // both AuthoringProbe and RigidBody.
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        TypeRegistry::Add(AuthoringProbe::StaticType());
    }
    // Loads `text` as the build scene, so its templates can be instantiated too.
    bool Load(const std::string& text, std::vector<std::string>& errors) {
        const std::string file = ProcessTempFile("authoring.json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader reads it.
        std::ofstream(file, std::ios::binary) << text;
        // The list holds this one file, so index 0 below is the scene just written.
        World::Get().SetBuildScenes({file});
        return World::Get().LoadSceneNow(0, &errors);
    }
    // Null either when nothing stands at the path or when the object there has no probe.
    static AuthoringProbe* Probe(const char* path) {
        GameObject* g = World::Get().FindByPath(path);
        return g ? g->GetComponent<AuthoringProbe>() : nullptr;
    }
};

std::string Joined(const std::vector<std::string>& errors) {
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    return all;
}

// Three magnets "like that one, but here": the second overrides a field and a record's member, the
// third drops a component and the template's children; a template built on a template overrides once more.
TEST_F(SceneAuthoringTest, NodesFromTemplatesTakeTheirOverrides) {
    std::vector<std::string> errors;
    ASSERT_TRUE(Load(R"({
      "templates": {
        "Magnet": {"comment": "a tray magnet", "tag": "Magnet", "active": false, "scale": [2, 2, 2],
                   "components": {"AuthoringProbe": {"i": 1, "f": 2, "ints": [1, 2], "record": {"a": 1, "b": 2}, "self": "."},
                                  "RigidBody": {"mass": 3}},
                   "children": [{"name": "Model", "position": [0, 1, 0]}]},
        "HeavyMagnet": {"template": "Magnet", "components": {"RigidBody": {"mass": 9}}}
      },
      "objects": [
        {"id": "m0", "template": "Magnet", "name": "M0", "position": [1, 0, 0]},
        {"id": "m1", "name": "M1", "template": "Magnet", "position": [2, 0, 0], "active": true,
         "components": {"AuthoringProbe": {"f": 5, "ints": [7], "record": {"b": 4}}}},
        {"name": "M2", "template": "Magnet", "children": [], "components": {"RigidBody": null}},
        {"name": "M3", "template": "HeavyMagnet", "comment": "heavier, same look"}
      ]})",
                     errors))
        << Joined(errors);

    // M0 and M1 carry an "id" and are found by it; M2 and M3 have none and are found by path.
    GameObject* m0 = World::Get().FindBySceneId("m0");
    GameObject* m1 = World::Get().FindBySceneId("m1");
    ASSERT_TRUE(m0 && m1);
    EXPECT_EQ(m0->tag, "Magnet");
    EXPECT_FALSE(m0->activeSelf());
    EXPECT_TRUE(m1->activeSelf());
    // Position comes from the node and scale from the template: M1 gives [2, 0, 0] for the first
    // and leaves out the second.
    EXPECT_EQ(m1->transform()->localPosition().x, 2);
    EXPECT_EQ(m1->transform()->localScale().y, 2);
    ASSERT_TRUE(m0->transform()->Find("Model") && m1->transform()->Find("Model"));

    AuthoringProbe* p0 = Probe("/M0");
    AuthoringProbe* p1 = Probe("/M1");
    ASSERT_TRUE(p0 && p1);
    EXPECT_EQ(p0->self.get(), m0) << "\".\" is each copy's own object";
    EXPECT_EQ(p1->self.get(), m1);
    // M0 keeps the template's 2 while M1 has 5, so an override stays with the node that wrote it.
    EXPECT_EQ(p0->f, 2);
    EXPECT_EQ(p1->f, 5);
    EXPECT_EQ(p1->i, 1) << "fields the override leaves out keep the template's value";
    EXPECT_EQ(p1->ints, std::vector<int>{7}) << "arrays replace, not merge";
    // Records merge by member, unlike arrays: {"a": 1, "b": 2} overridden by {"b": 4} gives a 1
    // and b 4.
    EXPECT_EQ(p1->record.a, 1);
    EXPECT_EQ(p1->record.b, 4);

    GameObject* m2 = World::Get().FindByPath("/M2");
    ASSERT_TRUE(m2);
    // A null in "components" removes the template's component, and an empty "children" list
    // replaces the template's list.
    EXPECT_EQ(m2->GetComponent<RigidBody>(), nullptr);
    EXPECT_EQ(m2->transform()->childCount(), 0);
    // The probe stays, because M2's override names only RigidBody.
    ASSERT_TRUE(m2->GetComponent<AuthoringProbe>());

    GameObject* m3 = World::Get().FindByPath("/M3");
    ASSERT_TRUE(m3 && m3->GetComponent<RigidBody>());
    // Magnet sets mass 3 and HeavyMagnet overrides it with 9; M3 itself says nothing about mass.
    EXPECT_EQ(m3->GetComponent<RigidBody>()->mass, 9);
    // This value passes through two levels: HeavyMagnet does not mention the probe, so Magnet's 1
    // reaches M3.
    EXPECT_EQ(Probe("/M3")->i, 1);

    // Instantiating the derived template at run time gives the same expanded node.
    GameObject* copy = World::Get().Instantiate(Template{"HeavyMagnet"});
    ASSERT_TRUE(copy && copy->GetComponent<RigidBody>());
    EXPECT_EQ(copy->GetComponent<RigidBody>()->mass, 9);
    // "." resolves anew for a run-time copy, to the copy itself and not to M3, built from the same
    // template.
    EXPECT_EQ(copy->GetComponent<AuthoringProbe>()->self.get(), copy);
    EXPECT_TRUE(copy->transform()->Find("Model"));
}

// Names and numbers read the same; snapshots and scripts keep seeing numbers.
TEST_F(SceneAuthoringTest, EnumsAndFlagsByNameOrNumber) {
    // Both inputs are raw JSON pasted into the scene text, so a name carries its own quotes inside
    // the C++ string.
    struct Case {
        const char* speed;
        const char* constraints;
        int wantSpeed;
        int wantConstraints;
        const char* error;  // "" when the file loads
    };
    // A list of flag names is combined by OR: the third row expects 2 | 32, which is 34, and an
    // empty list gives 0. In rows with an error the wanted numbers are not read.
    const Case cases[] = {
        {R"("Warp")", R"("FreezeRotation")", 2, RigidbodyConstraints::FreezeRotation, ""},
        {"1", "112", 1, 112, ""},
        {R"("Slow")", R"(["FreezePositionX", "FreezeRotationY"])", 0, 2 | 32, ""},
        {R"("Slow")", R"([])", 0, 0, ""},
        {R"("Wrap")", "0", 0, 0, R"(/speed: unknown value "Wrap"; did you mean "Warp"? expected one of Slow, Fast, Warp)"},
        {"7", "0", 0, 0, "/speed: expected name or 0..2, got integer"},
        {"0", R"(["FreezeRotationX", "FreezRotationY"])", 0, 0, R"(/constraints/1: unknown flag "FreezRotationY"; did you mean "FreezeRotationY"?)"},
        {"0", "true", 0, 0, "/constraints: expected flag names or a number, got boolean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " " + c.constraints);
        // Each case loads into a freshly reset engine, so "/P" cannot be an object from the case
        // before. Types are registered after the reset, as in SetUp.
        ResetEngine();
        RegisterPlatformTypes();
        TypeRegistry::Add(AuthoringProbe::StaticType());
        std::vector<std::string> errors;
        // With "1" and "112" the components become
        // {"AuthoringProbe":{"speed":1},"RigidBody":{"constraints":112}}.
        const std::string text = std::string(R"({"objects":[{"name":"P","components":{"AuthoringProbe":{"speed":)") + c.speed +
                                 R"(},"RigidBody":{"constraints":)" + c.constraints + "}}}]}";
        const bool ok = Load(text, errors);
        if (*c.error) {
            EXPECT_FALSE(ok);
            // One bad value must give exactly one error, and must fail the load as a whole.
            ASSERT_EQ(errors.size(), 1u) << Joined(errors);
            // Matched as a part of the message, so the loader may put more text around it.
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            continue;
        }
        ASSERT_TRUE(ok) << Joined(errors);
        GameObject* g = World::Get().FindByPath("/P");
        ASSERT_TRUE(g);
        EXPECT_EQ(static_cast<int>(g->GetComponent<AuthoringProbe>()->speed), c.wantSpeed);
        EXPECT_EQ(g->GetComponent<RigidBody>()->constraints, c.wantConstraints);
        WriteCtx ctx;
        // Writing the loaded object back shows that a value given by name comes out as its number:
        // "Warp" went in, 2 is expected here.
        const Json written = SceneLoader::WriteComponents(g, ctx);
        EXPECT_EQ(written["AuthoringProbe"]["speed"], c.wantSpeed);
        EXPECT_EQ(written["RigidBody"]["constraints"], c.wantConstraints);
    }
}

}  // namespace
}  // namespace test
}  // namespace orb
