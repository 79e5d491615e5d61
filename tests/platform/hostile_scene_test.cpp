// Scene files written to break the loader: each must fail with an error that names the file and
// the JSON path, leave the world as it was, and never crash (this file also runs under ASan/UBSan).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Mesh.h"
#include "platform/PlatformTypes.h"
#include "platform/SceneLoader.h"
#include "support/EngineFixture.h"

namespace orb {

// Drives SceneLoader with scene texts through a small reflected component whose fields cover
// numbers, arrays and object and component references. The fixture registers that component, lays
// out a temporary folder of side files and puts one object in the world; its load helper writes
// the text to disk, parses it and builds it if parsing gave a result. The table of bad inputs runs
// through one parameterised test, which looks for the expected messages and then checks the world
// against that one object. The remaining tests cover repeated loads, references that form loops,
// and reflected method calls with arguments of mixed kinds. Registration must come before any
// load, since scenes name the component by its type name.
class HostileProbe : public Component {
    ORB_COMPONENT(HostileProbe)
public:
    int i = 0;
    float f = 0;
    std::vector<int> ints;
    std::vector<float> floats;
    Ref<GameObject> target;
    Ref<Transform> up;
    Ref<MeshFilter> mesh;
    std::vector<Ref<GameObject>> list;
    // Starts at a value that no bound call case expects, so a call that never arrived cannot look
    // like one that passed 0.
    int lastArg = -1;
    bool lastFlag = false;
    void SetLevel(int v) { lastArg = v; }
    void SetFlag(bool v) { lastFlag = v; }
};

ORB_IMPLEMENT_COMPONENT(HostileProbe, Component)
void HostileProbe::Reflect(TypeBuilder<HostileProbe>& t) {
    // These strings are the keys a scene writes under the component, and they come back in the
    // expected error paths, such as ".../HostileProbe/ints/1". Renaming one breaks the cases that
    // use it, and the suggestion case too, where "trget" must be nearest to "target".
    t.Field("i", &HostileProbe::i).Field("f", &HostileProbe::f).Field("ints", &HostileProbe::ints);
    t.Field("floats", &HostileProbe::floats).Field("target", &HostileProbe::target).Field("up", &HostileProbe::up);
    t.Field("mesh", &HostileProbe::mesh).Field("list", &HostileProbe::list);
    // Registered so that the bound call test can find both by name; one takes an int and the other
    // a bool, so a single argument can be tried against two conversions.
    t.Method("SetLevel", &HostileProbe::SetLevel).Method("SetFlag", &HostileProbe::SetFlag);
}

namespace test {
namespace {

namespace fs = std::filesystem;

// Puts the separator before each copy but the first, so Repeat("7", 3, ",") gives "7,7,7" with
// nothing trailing, and a caller that appends one more element has to supply its own comma. A
// count of 0 gives an empty string.
std::string Repeat(const std::string& s, int n, const std::string& sep = "") {
    std::string out;
    for (int k = 0; k < n; ++k) out += (k ? sep : "") + s;
    return out;
}

// Builds a single chain of nodes, depth counting both the outermost and the innermost. Nested(2)
// opens one parent, writes the plain leaf and closes once: {"name":"n","children":[{"name":"n"}]}.
// The opening and closing counts must stay equal or the text stops being valid JSON and would fail
// for another reason than its depth.
std::string Nested(int depth) {
    return Repeat(R"({"name":"n","children":[)", depth - 1) + R"({"name":"n"})" + Repeat("]}", depth - 1);
}

// One row of the table. The text is a function rather than a string so that the very large inputs,
// such as the million element array, are built when their own test runs and not when the table is
// made.
struct HostileCase {
    const char* name;
    std::function<std::string()> text;   // written as scene.json beside the fixture's side files
    // Matched as substrings, and errors beyond these do not fail the test, so a row lists the
    // messages it cares about and not the loader's whole output.
    std::vector<std::string> expected;   // each must appear in some error, after "<file>: "
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostileCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Kept apart from the parameterised class below so that the single tests can use the same folder
// and world without a parameter.
class HostileScene : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        // The loader reports a component name it does not know as an error, so without this the
        // probe cases would fail on the type name and never reach their fields.
        TypeRegistry::Add(HostileProbe::StaticType());
        // mkdtemp overwrites the six X characters in place, which is why the template is a mutable
        // string and why root_ is taken from it only after the call.
        std::string tmpl = (fs::path(::testing::TempDir()) / "orb_hostile_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        // The scenes sit one level below the root so that "../outside.json" names a file that
        // really exists. An include that got out would therefore load, and the expected error can
        // only come from the rule on include paths.
        dir_ = root_ / "scenes";
        fs::create_directories(dir_ / "folder");
        Write(root_ / "outside.json", R"({"objects":[{"name":"Outside"}]})");
        // Includes itself, to give a cycle that starts one file below the scene being loaded.
        Write(dir_ / "self.json", R"({"objects":[],"include":["self.json"]})");
        Write(dir_ / "part.json", R"({"objects":[{"id":"p","name":"Part"}]})");
        // Something already in the world that a failed load must leave alone.
        keep_ = World::Get().CreateObject("Keep");
    }
    // The error code overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        EngineFixture::TearDown();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loader opens the file. Opening also truncates, which lets one test load several texts under
    // the same name, and binary mode keeps ill-formed bytes as given.
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    // Parse and build as a scene load does.
    bool Load(const std::string& text, std::vector<std::string>& errors) {
        Write(dir_ / "scene.json", text);
        auto sf = SceneLoader::Parse((dir_ / "scene.json").string(), errors);
        // An empty parse result skips the build. Both stages report into the same vector, so a
        // caller cannot tell from it which one failed.
        return sf && SceneLoader::Build(*sf, errors);
    }

    fs::path root_, dir_;
    // The world's one object before a load; the tests compare the object list with this pointer.
    GameObject* keep_ = nullptr;
};

class HostileSceneTest : public HostileScene, public ::testing::WithParamInterface<HostileCase> {};

std::string Joined(const std::vector<std::string>& errors) {
    std::string all;
    for (const auto& e : errors) all += "  " + e + "\n";
    return all;
}

// Checks the messages first and the world afterwards, so a load that reports correctly but leaves
// something half built still fails.
TEST_P(HostileSceneTest, FailsWithThePathAndLeavesTheWorldAsItWas) {
    const HostileCase& c = GetParam();
    std::vector<std::string> errors;
    EXPECT_FALSE(Load(c.text(), errors));
    ASSERT_FALSE(errors.empty());
    const std::string file = (dir_ / "scene.json").string();
    for (const std::string& want : c.expected) {
        bool found = false;
        // A wanted text may turn up in any of the errors; their order is not part of the check.
        for (const auto& e : errors) found = found || e.find(want) != std::string::npos;
        EXPECT_TRUE(found) << "missing: " << want << "\ngot:\n" << Joined(errors);
    }
    // Searching backwards from position 0 makes this a prefix test. It compares with the folder
    // and not with scene.json, because a fault in an include is reported under the included file's
    // own name, as with missing.json.
    for (const auto& e : errors) EXPECT_EQ(e.rfind(dir_.string(), 0), 0u) << "error does not name its file: " << e;
    // Fatal on purpose, as the next line reads element 0.
    ASSERT_EQ(World::Get().objects().size(), 1u) << "a failed load left objects behind";
    EXPECT_EQ(World::Get().objects()[0], keep_);
    EXPECT_EQ(keep_->transform()->childCount(), 0);
    // Counts components as well as objects: the transform of the kept object must be the one
    // component left, so a component that outlived its failed object would show here.
    EXPECT_TRUE(World::Get().components().size() == 1 && World::Get().components()[0] == keep_->transform());
}

// Has no folder in front, since the expected texts are searched for inside the full message.
const std::string kScene = "scene.json: ";
// Fits a node with neither id nor name. A label follows the index when there is one, and the id
// wins over the name: the node with id "x" and name "C" is written 0[x], while one with just the
// name "B" is 1[B].
const std::string kProbe = kScene + "/objects/0/components/HostileProbe/";
const std::string kProbeA = kScene + "/objects/0[a]/components/HostileProbe/";  // the node has id "a"

// The last argument turns each row's name into part of the test name, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileSceneTest,
    ::testing::Values(
        HostileCase{"NotAnObject", [] { return "[1,2]"; }, {kScene + "/: expected object, got array"}},
        HostileCase{"TopLevelWrongTypes",
                    [] { return R"({"scene":5,"settings":{"fixedTimestep":"fast","gravity":[0,"down",0],"wind":1},"objects":{},"templates":[]})"; },
                    {kScene + "/scene: expected string, got integer", kScene + "/settings/fixedTimestep: expected number, got string",
                     kScene + "/settings/gravity/1: expected number, got string", kScene + "/settings/wind: unknown setting",
                     kScene + "/objects: expected array, got object", kScene + "/templates: expected object, got array"}},
        HostileCase{"NodeWrongTypes",
                    [] {
                        // One load has to report all of these together: a wrong type in one key
                        // must not stop the checks of the next key or the next node.
                        return R"({"objects":[{"id":7,"name":["x"],"tag":null,"layer":"Lava","active":"yes","position":[1,2],
                            "rotation":"up","scale":{"x":1},"children":{"a":{}},"components":{"NoSuchType":{},"Transform":{"x":1}}},3]})";
                    },
                    {kScene + "/objects/0/id: expected string, got integer", kScene + "/objects/0/name: expected string, got array",
                     kScene + "/objects/0/tag: expected string, got null", kScene + "/objects/0/layer: unknown layer \"Lava\"",
                     kScene + "/objects/0/active: expected boolean, got string",
                     kScene + "/objects/0/position: expected array of 3 numbers, got array",
                     kScene + "/objects/0/rotation: expected array of 3 numbers, got string",
                     kScene + "/objects/0/scale: expected array of 3 numbers, got object",
                     kScene + "/objects/0/children: expected array, got object",
                     kScene + "/objects/0/components/NoSuchType: unknown component type",
                     kScene + "/objects/0/components/Transform/x: unknown field", kScene + "/objects/1: expected object node, got integer"}},
        HostileCase{"FieldWrongTypes",
                    [] { return R"({"objects":[{"components":{"HostileProbe":{"i":"3","f":true,"ints":[1,"2"],"target":5,"list":"a","nope":1}}}]})"; },
                    {kProbe + "i: expected integer, got string", kProbe + "f: expected number, got boolean",
                     kProbe + "ints/1: expected integer, got string", kProbe + "target: expected object reference, got integer",
                     kProbe + "list: expected array, got string", kProbe + "nope: unknown field"}},
        // The hierarchy is the nesting; there is no key that could make a parent of a reference.
        HostileCase{"ParentByReference",
                    [] { return R"({"objects":[{"id":"a","name":"A","parent":"b","children":[{"id":"b","name":"B","parent":"a"}]}]})"; },
                    {kScene + "/objects/0[a]/parent: unknown key", kScene + "/objects/0[a]/children/0[b]/parent: unknown key"}},
        HostileCase{"MissingReferences",
                    [] {
                        // The id "a" does exist, so "mesh" finds its object and fails on the
                        // missing component instead. "#99" is well past the single node,
                        // 4000000000 does not fit a signed 32-bit int, and "# 0" and "#+0" are
                        // spellings that a lenient number parser would take as 0, because strtol
                        // and its like skip leading spaces and accept a plus sign.
                        return R"({"objects":[{"id":"a","components":{"HostileProbe":{"target":"ghost","up":"/Nowhere/Child",
                            "mesh":"a","list":["a","#99","@4000000000:1","","#","# 0","#+0"]}}}]})";
                    },
                    {kProbeA + "target: no object \"ghost\"", kProbeA + "up: no object \"/Nowhere/Child\"",
                     kProbeA + "mesh: object \"a\" has no MeshFilter", kProbeA + "list/1: no object \"#99\"",
                     kProbeA + "list/2: no object \"@4000000000:1\"", kProbeA + "list/4: no object \"#\"",
                     kProbeA + "list/5: no object \"# 0\"", kProbeA + "list/6: no object \"#+0\""}},
        HostileCase{"MillionElementArray",
                    [] { return R"({"objects":[{"components":{"HostileProbe":{"ints":[)" + Repeat("7", 999999, ",") + R"(,"x"]}}}]})"; },
                    {kProbe + "ints/999999: expected integer, got string"}},
        // Before the batch destruction, cleaning up this many roots took minutes.
        HostileCase{"HundredThousandObjectsThenOneBad",
                    [] { return R"({"objects":[)" + Repeat(R"({"name":"o"})", 100000, ",") + R"(,{"name":1}]})"; },
                    {kScene + "/objects/100000/name: expected string, got integer"}},
        HostileCase{"HundredDeepNesting", [] { return R"({"objects":[)" + Nested(100) + "]}"; },
                    {kScene + "/objects/0[n]" + Repeat("/children/0[n]", 64) + ": object tree nested deeper than 64"}},
        HostileCase{"InvalidUtf8InName", [] { return std::string("{\"objects\":[{\"name\":\"bad \xff\xfe name\"}]}"); },
                    {kScene + "invalid JSON at byte 26", "ill-formed UTF-8"}},
        HostileCase{"NumbersWrittenAsStrings",
                    [] { return R"({"objects":[{"components":{"HostileProbe":{"f":"NaN","floats":["Infinity","-inf","1e999",0]}}}]})"; },
                    {kProbe + "f: expected number, got string", kProbe + "floats/0: expected number, got string",
                     kProbe + "floats/1: expected number, got string", kProbe + "floats/2: expected number, got string"}},
        // Found by the fuzzer: a number past double's range threw out of the parser and ended the game.
        HostileCase{"NumberTooLargeForADouble", [] { return R"({"objects":[{"position":[1e400,0,0]}]})"; },
                    {kScene + "invalid JSON", "number overflow"}},
        HostileCase{"NumbersOutOfTheFieldsRange",
                    [] {
                        // Values picked to look valid once narrowed. 4294967297 is 2^32 + 1 and
                        // would wrap to 1, a legal layer; 2147483648 and -2147483649 lie one step
                        // outside a 32-bit int; 18446744073709551615 would become -1 as a signed
                        // number. 3.5e38 is just above the largest float, about 3.4e38, though it
                        // is an ordinary double.
                        return R"({"objects":[{"layer":4294967297,"scale":1e39,"position":[0,3.5e38,0],
                            "components":{"HostileProbe":{"i":1e300,"f":-1e39,"ints":[2147483648,4294967297,-2147483649,18446744073709551615]}}}]})";
                    },
                    {kScene + "/objects/0/layer: expected layer name or 0..31, got integer",
                     kScene + "/objects/0/scale: number out of range for float", kScene + "/objects/0/position/1: number out of range for float",
                     kProbe + "i: integer out of range", kProbe + "f: number out of range for float",
                     kProbe + "ints/0: integer out of range", kProbe + "ints/1: integer out of range",
                     kProbe + "ints/2: integer out of range", kProbe + "ints/3: integer out of range"}},
        HostileCase{"DuplicateIds",
                    [] { return R"({"objects":[{"id":"x","name":"A"},{"name":"B","children":[{"id":"x","name":"C"}]}]})"; },
                    {kScene + "/objects/1[B]/children/0[x]/id: duplicate id \"x\""}},
        // Slips of the finger get the nearest known name.
        HostileCase{"MisspeltTopLevelNames", [] { return R"({"setings":{},"settings":{"gravty":[0,0,0]},"objects":[]})"; },
                    {kScene + "/setings: unknown key; did you mean \"settings\"?",
                     kScene + "/settings/gravty: unknown setting; did you mean \"gravity\"?"}},
        HostileCase{"MisspeltNodeNames",
                    [] { return R"({"objects":[{"name":"A","positon":[0,0,0],"components":{"HostileProb":{},"HostileProbe":{"trget":"A"}}}]})"; },
                    {kScene + "/objects/0[A]/positon: unknown key; did you mean \"position\"?",
                     kScene + "/objects/0[A]/components/HostileProb: unknown component type; did you mean \"HostileProbe\"?",
                     kScene + "/objects/0[A]/components/HostileProbe/trget: unknown field; did you mean \"target\"?"}},
        // Nodes built from templates: each fault names the node or the template it is in.
        HostileCase{"BadTemplates",
                    [] {
                        // Loop1 and Loop2 name each other, and the error is expected at Loop2,
                        // where the chain returns to its start. "Leaf" is a number, which is
                        // reported at the node that uses it and not at the template itself.
                        return R"({"templates":{"Loop1":{"template":"Loop2"},"Loop2":{"template":"Loop1"},"Plain":{"name":"P"},
                            "Bad":{"template":"Plian"},"Leaf":5},
                            "objects":[{"id":"m1","template":"Plian"},{"template":7},{"name":"Q","children":[{"name":"L","template":"Leaf"}]}]})";
                    },
                    {kScene + "/templates/Loop2/template: template \"Loop1\" names itself through its templates",
                     kScene + "/templates/Bad/template: unknown template \"Plian\"; did you mean \"Plain\"?",
                     kScene + "/objects/0[m1]/template: unknown template \"Plian\"; did you mean \"Plain\"?",
                     kScene + "/objects/1/template: expected template name, got integer",
                     kScene + "/objects/2[Q]/children/0[L]/template: template \"Leaf\" is not a node, got integer"}},
        // Ten copies of ten copies of ...: a few hundred bytes that would expand to ten million objects.
        HostileCase{"TemplatesThatMultiply",
                    [] {
                        // Each level holds one node plus ten copies of the level below, so the
                        // sizes run 1, 11, 111 and so on. T5 already makes 111111 objects, past
                        // the limit of 100000, and T7 would make 11111111.
                        std::string t = R"("T0":{"name":"x"})";
                        for (int k = 1; k <= 7; ++k)
                            t += ",\"T" + std::to_string(k) + "\":{\"children\":[" +
                                 Repeat("{\"template\":\"T" + std::to_string(k - 1) + "\"}", 10, ",") + "]}";
                        // The scene itself lists a single node, so the limit has to count what the
                        // templates expand to and not what is written.
                        return R"({"templates":{)" + t + R"(},"objects":[{"template":"T7"}]})";
                    },
                    {"templates make more than 100000 objects"}},
        HostileCase{"IncludeOfAMissingFile", [] { return R"({"objects":[],"include":["missing.json"]})"; },
                    {"scenes/missing.json: cannot read file"}},
        HostileCase{"IncludeOfAFolder", [] { return R"({"objects":[],"include":["folder"]})"; },
                    {"scenes/folder: cannot read file"}},
        HostileCase{"IncludeEscapingTheFolder",
                    [] { return R"({"objects":[],"include":["../outside.json","/etc/hostname","folder/../../outside.json","",3]})"; },
                    {kScene + "/include/0: include must be a relative path inside the scene folder",
                     kScene + "/include/1: include must be a relative path inside the scene folder",
                     kScene + "/include/2: include must be a relative path inside the scene folder",
                     kScene + "/include/3: include must be a relative path inside the scene folder",
                     kScene + "/include/4: expected string, got integer"}},
        // A self-include five times over used to parse the file 5^8 times before the depth limit stopped it.
        HostileCase{"IncludeCyclesAndRepeats",
                    [] { return R"({"objects":[],"include":["scene.json","self.json","part.json","part.json","part.json"]})"; },
                    {kScene + "/include/0: \"scene.json\" is already included", "self.json: /include/0: \"self.json\" is already included",
                     kScene + "/include/3: \"part.json\" is already included", kScene + "/include/4: \"part.json\" is already included"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Loads the same bad text twice and then a good one that reuses its id and its include.
TEST_F(HostileScene, FailedLoadsLeaveNothingForTheNext) {
    // Include bookkeeping and ids of a failed load must not leak into the next one.
    const std::string bad = R"({"objects":[{"id":"x","name":"A"},{"id":"x"}],"include":["part.json","part.json"]})";
    // Kept separate so that the two runs can be compared whole. Had the first run left part.json
    // marked as included, the second would complain about the first mention too and the lists
    // would differ.
    std::vector<std::string> first, second;
    EXPECT_FALSE(Load(bad, first));
    EXPECT_FALSE(Load(bad, second));
    EXPECT_EQ(first, second);
    std::vector<std::string> errors;
    // The target "p" is defined in part.json, so this also needs ids to resolve across an include.
    EXPECT_TRUE(Load(R"({"objects":[{"id":"x","name":"A","components":{"HostileProbe":{"target":"p"}}}],"include":["part.json"]})", errors))
        << Joined(errors);
    // The kept object, A, and Part from the include; objects left by either failed load would
    // raise the count.
    EXPECT_EQ(World::Get().objects().size(), 3u);
}

TEST_F(HostileScene, ReferencesInLoopsAreOnlyReferences) {
    // Objects pointing at their ancestors, descendants and themselves do not change the hierarchy.
    std::vector<std::string> errors;
    // Mixes both ways of naming an object: lower case ids such as "c", and paths made of the upper
    // case names such as "/A/B/C". A refers to "c" before that node appears in the text, so
    // references cannot be settled while nodes are still being read in order.
    ASSERT_TRUE(Load(R"({"objects":[{"id":"a","name":"A","components":{"HostileProbe":{"target":"c","up":"a","list":["a","b","c"]}},
        "children":[{"id":"b","name":"B","components":{"HostileProbe":{"target":"a","up":"/A/B/C"}},
        "children":[{"id":"c","name":"C","components":{"HostileProbe":{"target":"c","up":"/A"}}}]}]}]})",
                     errors))
        << Joined(errors);
    GameObject* a = World::Get().FindByPath("/A");
    GameObject* b = World::Get().FindByPath("/A/B");
    GameObject* c = World::Get().FindByPath("/A/B/C");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->transform()->parent(), nullptr);
    EXPECT_EQ(b->transform()->parent(), a->transform());
    EXPECT_EQ(c->transform()->parent(), b->transform());
    EXPECT_EQ(a->GetComponent<HostileProbe>()->target.get(), c);
    // The field holds a transform while the scene gave the id of an object; the loader picks the
    // matching component of that object.
    EXPECT_EQ(a->GetComponent<HostileProbe>()->up.get(), a->transform());
    EXPECT_EQ(b->GetComponent<HostileProbe>()->up.get(), c->transform());
    EXPECT_EQ(c->GetComponent<HostileProbe>()->target.get(), c);

    // Reparenting along the loop is refused rather than making a cycle.
    a->transform()->SetParent(c->transform());
    // C is a grandchild of A, so accepting the call would have left A below itself with no root
    // above. A must still be a root.
    EXPECT_EQ(a->transform()->parent(), nullptr);

    // Instantiate copies the loop inside the copy.
    GameObject* copy = World::Get().Instantiate(a);
    ASSERT_NE(copy, nullptr);
    // The path is relative to the copy and leaves out the copy's own name.
    GameObject* copyC = copy->transform()->Find("B/C")->gameObject();
    // A reference to something inside the copied tree must move to its counterpart in the copy.
    // Pointing at the original C here would tie the two trees together.
    EXPECT_EQ(copy->GetComponent<HostileProbe>()->target.get(), copyC);
    EXPECT_EQ(copyC->GetComponent<HostileProbe>()->up.get(), copy->transform());
}

// Calls through the reflected entries rather than the class, since the conversion from JSON to the
// parameter type is what is being tested.
TEST_F(HostileScene, BoundMethodArgumentsOfTheWrongKindKeepTheDefault) {
    // Bound calls take their argument from scene and script data.
    GameObject* g = World::Get().CreateObject("M");
    auto* p = g->AddComponent<HostileProbe>();
    const MethodInfo* level = HostileProbe::StaticType().FindMethod("SetLevel");
    const MethodInfo* flag = HostileProbe::StaticType().FindMethod("SetFlag");
    ASSERT_TRUE(level && flag);
    struct Case {
        Json arg;
        // What each method must receive for the same argument; the two differ because an unfit
        // number becomes 0 as an int but still counts as true.
        int level;
        bool flag;
    };
    // 3.0 is accepted as 3 because it is whole. 2.5 gives 0 and is not cut to 2, and 1e300 and
    // 4294967297.0 give 0 because they do not fit an int. For the flag any nonzero number here is
    // true, while the string "7" and null are false.
    const Case cases[] = {
        {Json(12), 12, true}, {Json(3.0), 3, true}, {Json(1e300), 0, true}, {Json(4294967297.0), 0, true},
        {Json(-1e300), 0, true}, {Json(2.5), 0, true}, {Json("7"), 0, false}, {Json(), 0, false}, {Json(0), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.dump());
        // The same probe is used for the whole table, so the default must really be passed on. If
        // 1e300 made the call be skipped, lastArg would still hold the 3 of the case before it.
        level->call(p, c.arg);
        flag->call(p, c.arg);
        EXPECT_EQ(p->lastArg, c.level);
        EXPECT_EQ(p->lastFlag, c.flag);
    }
}

}  // namespace
}  // namespace test
}  // namespace orb
