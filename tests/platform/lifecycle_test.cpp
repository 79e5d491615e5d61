/*
 * Checks the order of component callbacks, when coroutines resume or stop, how references come
 * through cloning, and what scene loading builds, keeps and rejects. LogComp objects write their
 * callbacks into the shared g_log, which is compared as one exact sequence, while SeqComp records
 * frame numbers. Frames advances the engine, and deferred work such as Start, the end of a
 * destroyed object or a requested reload shows only after it. The reload and include tests write
 * JSON scenes to temporary files and load them through World.
 */
#include <fstream>

#include "platform/SceneLoader.h"
#include "support/EngineFixture.h"
#include "support/Bytes.h"

namespace orb::test {
namespace {

// One list for all LogComp objects, so it shows the order between objects too. It outlives each
// test, hence the clear in SetUp.
std::vector<std::string> g_log;

class LogComp : public Component {
    ORB_COMPONENT(LogComp)
public:
    std::string label;
    Ref<GameObject> other;
    Ref<LogComp> peer;
    int value = 0;
    void Awake() override { g_log.push_back(label + ".Awake"); }
    void OnEnable() override { g_log.push_back(label + ".OnEnable"); }
    void OnDisable() override { g_log.push_back(label + ".OnDisable"); }
    void Start() override { g_log.push_back(label + ".Start"); }
    void Update() override { if (logUpdates) g_log.push_back(label + ".Update"); }
    void OnDestroy() override { g_log.push_back(label + ".OnDestroy"); }
    // Off by default, so that running frames adds no Update lines to the exact sequences the tests
    // compare.
    bool logUpdates = false;
};
ORB_IMPLEMENT_COMPONENT(LogComp, Component)
void LogComp::Reflect(TypeBuilder<LogComp>& t) {
    // These names are the keys a scene file uses under LogComp; the JSON texts below depend on
    // them.
    t.Field("label", &LogComp::label).Field("other", &LogComp::other).Field("peer", &LogComp::peer).Field("value", &LogComp::value);
}

class LifecycleTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Scene files name components by type, so LogComp has to be registered before a test loads
        // one.
        TypeRegistry::Add(LogComp::StaticType());
        g_log.clear();
    }
    LogComp* Make(const std::string& label, Transform* parent = nullptr) {
        GameObject* g = World::Get().CreateObject(label, parent);
        auto* c = g->AddComponent<LogComp>();
        c->label = label;
        return c;
    }
};

using Log = std::vector<std::string>;

TEST_F(LifecycleTest, ShowHideDestroyOrder) {
    // The label is set after AddComponent, so Awake/OnEnable on creation log an empty label.
    LogComp* a = Make("a");
    LogComp* b = Make("b", a->transform());
    g_log.clear();
    Frames(1);
    EXPECT_EQ(g_log, (Log{"a.Start", "b.Start"}));

    g_log.clear();
    a->gameObject()->SetActive(false);
    EXPECT_EQ(g_log, (Log{"a.OnDisable", "b.OnDisable"}));
    g_log.clear();
    b->gameObject()->SetActive(false);  // already hidden through its parent: nothing
    // Only a is enabled here: b's own switch was turned off while it was hidden, so showing its
    // parent is not enough.
    a->gameObject()->SetActive(true);
    EXPECT_EQ(g_log, (Log{"a.OnEnable"}));
    b->gameObject()->SetActive(true);
    EXPECT_EQ(g_log, (Log{"a.OnEnable", "b.OnEnable"}));

    g_log.clear();
    // A Ref turns false once its object is gone, whereas the plain pointers a and b must not be
    // used after the frame below.
    Ref<LogComp> ra = a, rb = b;
    World::Get().Destroy(a->gameObject());
    EXPECT_TRUE(ra);  // still there until the end of the frame
    Frames(1);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rb);
    // Both objects are disabled, parent first, before either gets OnDestroy.
    EXPECT_EQ(g_log, (Log{"a.OnDisable", "b.OnDisable", "a.OnDestroy", "b.OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnFirstShow) {
    GameObject* g = World::Get().CreateObject("g");
    g->SetActive(false);
    auto* c = g->AddComponent<LogComp>();
    c->label = "c";
    EXPECT_TRUE(g_log.empty());
    g->SetActive(true);
    EXPECT_EQ(g_log, (Log{"c.Awake", "c.OnEnable"}));
    c->SetEnabled(false);
    Frames(1);  // disabled: no Start
    EXPECT_EQ(g_log.back(), "c.OnDisable");
    c->SetEnabled(true);
    Frames(1);
    // Enabling again repeats OnEnable but not Awake, and Start waits for the first frame on which
    // the component is enabled.
    EXPECT_EQ(g_log, (Log{"c.Awake", "c.OnEnable", "c.OnDisable", "c.OnEnable", "c.Start"}));
}

TEST_F(LifecycleTest, InstantiateRemapsInternalReferences) {
    LogComp* root = Make("root");
    LogComp* child = Make("child", root->transform());
    LogComp* outside = Make("outside");
    root->peer = child;
    root->other = outside->gameObject();
    // Root and child now point at each other, so one of the two references is bound to name an
    // object that is copied later than its holder.
    child->peer = root;
    root->value = 7;
    GameObject* copy = World::Get().Instantiate(root->gameObject());
    ASSERT_TRUE(copy);
    auto* croot = copy->GetComponent<LogComp>();
    auto* cchild = copy->transform()->GetChild(0)->gameObject()->GetComponent<LogComp>();
    EXPECT_EQ(croot->value, 7);
    EXPECT_EQ(croot->peer.get(), cchild);         // inside the copy: remapped
    EXPECT_EQ(cchild->peer.get(), croot);
    EXPECT_EQ(croot->other.get(), outside->gameObject());  // outside: kept
    EXPECT_EQ(copy->name, "root(Clone)");
}

struct SeqComp : public Component {
    ORB_COMPONENT(SeqComp)
public:
    std::vector<int64_t> frames;
    // Runs up to its first co_await inside StartCoroutine, so the first entry is the frame it was
    // started on.
    Sequence Run(double s) {
        frames.push_back(Time::frameCount);
        co_await WaitForSeconds(s);
        frames.push_back(Time::frameCount);
    }
    Sequence Child() {
        co_await NextFrame();
        frames.push_back(-1);
    }
    Sequence Parent() {
        co_await Child();
        frames.push_back(Time::frameCount);
    }
};
ORB_IMPLEMENT_COMPONENT(SeqComp, Component)
void SeqComp::Reflect(TypeBuilder<SeqComp>&) {}

// A wait of 0.075 s at 60 fps is 4.5 frames and ends on the 5th. The waits that are whole numbers
// of frames, such as 2 s in 120, must not slip to the next one through rounding.
TEST_F(LifecycleTest, WaitsResumeOnFirstFrameAtOrPastTheirTime) {
    struct Case { double fps, seconds; int frames; };
    for (Case c : {Case{60, 2.0, 120}, Case{60, 0.075, 5}, Case{30, 1.0, 30}, Case{144, 2.0, 288}, Case{144, 0.25, 36}}) {
        ResetEngine();
        GameObject* g = World::Get().CreateObject("s");
        auto* s = g->AddComponent<SeqComp>();
        Frames(1, c.fps);
        s->StartCoroutine(s->Run(c.seconds));
        // Two frames more than expected, so a late wake-up shows as a wrong difference and not
        // just as a missing entry.
        for (int k = 0; k < c.frames + 2; ++k) Frames(1, c.fps);
        ASSERT_EQ(s->frames.size(), 2u) << c.fps << " fps " << c.seconds << " s";
        EXPECT_EQ(s->frames[1] - s->frames[0], c.frames) << c.fps << " fps " << c.seconds << " s";
    }
}

TEST_F(LifecycleTest, SequencesStopForGoodWhenOwnerHiddenOrDestroyed) {
    GameObject* g = World::Get().CreateObject("s");
    auto* s = g->AddComponent<SeqComp>();
    s->StartCoroutine(s->Run(0.1));
    g->SetActive(false);
    g->SetActive(true);  // shown again before the wake-up: still stopped
    Frames(20);
    // The one entry is the push before the wait; the push after it must not happen, although the
    // owner is active again.
    EXPECT_EQ(s->frames.size(), 1u);

    s->StartCoroutine(s->Run(0.1));
    World::Get().Destroy(g);
    Frames(20);
    // The second run starts normally on the same owner, and destroying that owner must leave no
    // sequence in the scheduler.
    EXPECT_EQ(Scheduler::Running(), 0);
}

TEST_F(LifecycleTest, AwaitingAChildSequence) {
    GameObject* g = World::Get().CreateObject("s");
    auto* s = g->AddComponent<SeqComp>();
    Frames(1);
    s->StartCoroutine(s->Parent());
    Frames(1);
    // Child waits one frame, pushes -1 and ends, and Parent goes on within that same frame, so a
    // single frame yields both entries.
    ASSERT_EQ(s->frames.size(), 2u);
    EXPECT_EQ(s->frames[0], -1);
    EXPECT_EQ(Scheduler::Running(), 0);
}

TEST_F(LifecycleTest, ReloadKeepsOnlyMarkedObjects) {
    std::string file = ProcessTempFile("reload_scene.json");
    std::ofstream(file) << R"({"objects":[
        {"id":"keep","name":"Keep","components":{"LogComp":{"label":"keep"}}},
        {"id":"a","name":"A","components":{"LogComp":{"label":"a","other":"keep"}},
         "children":[{"name":"Child","components":{"LogComp":{"label":"child","peer":"a"}}}]}]})";
    World::Get().SetBuildScenes({file});
    ASSERT_TRUE(World::Get().LoadSceneNow(0));
    // The labels are already filled in, so the loader sets fields before Awake, unlike
    // AddComponent in Make. Each object is woken and enabled before the next, parents before
    // children.
    EXPECT_EQ(g_log, (Log{"keep.Awake", "keep.OnEnable", "a.Awake", "a.OnEnable", "child.Awake", "child.OnEnable"}));
    GameObject* keep = World::Get().FindByPath("/Keep");
    ASSERT_TRUE(keep);
    auto* a = World::Get().FindByPath("/A")->GetComponent<LogComp>();
    EXPECT_EQ(a->other.get(), keep);
    EXPECT_EQ(World::Get().FindByPath("/A/Child")->GetComponent<LogComp>()->peer.get(), a);
    World::Get().DontDestroyOnLoad(keep);
    keep->GetComponent<LogComp>()->value = 42;
    // Taken before the reload, because a itself dangles once its object is destroyed.
    Ref<LogComp> oldA = a;
    // Unlike LoadSceneNow, this only asks for the load, which the next frame carries out.
    World::Get().LoadScene(0);
    Frames(1);
    EXPECT_FALSE(oldA);
    EXPECT_EQ(keep->GetComponent<LogComp>()->value, 42);
    // The file's own copy of Keep comes back too: deciding about duplicates is the component's job.
    int keeps = 0;
    // Adds 1 for each root with that name, as a bool counts as 0 or 1.
    for (GameObject* g : World::Get().Roots()) keeps += g->name == "Keep";
    EXPECT_EQ(keeps, 2);
    ASSERT_EQ(EventLog::All().size(), 1u);
    EXPECT_EQ(EventLog::All()[0]["kind"], "reload");
}

TEST_F(LifecycleTest, LoaderErrorsNameTheJsonPath) {
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {R"({"objects":[{"components":{"LogComp":{"value":"x"}}}]})", "t.json: /objects/0/components/LogComp/value: expected integer, got string"},
        {R"({"objects":[{"components":{"Nope":{}}}]})", "t.json: /objects/0/components/Nope: unknown component type"},
        {R"({"objects":[{"children":[{"position":[1,2]}]}]})", "t.json: /objects/0/children/0/position: expected array of 3 numbers, got array"},
        {R"({"objects":[{"components":{"LogComp":{"peer":"missing"}}}]})", "t.json: /objects/0/components/LogComp/peer: no object \"missing\""},
        {R"({"objects":[{"layer":"Nope"}]})", "t.json: /objects/0/layer: unknown layer \"Nope\""},
        {R"({"objects":[], "extra": 1})", "t.json: /extra: unknown key"},
        {R"({"objects":[)", "t.json: invalid JSON at byte"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        auto sf = SceneLoader::ParseText(c.text, "t.json", errors);
        // Some faults, such as a reference to an id that does not exist, may only come up while
        // building, so both steps write to the same error list.
        if (sf) SceneLoader::Build(*sf, errors);
        ASSERT_FALSE(errors.empty()) << c.text;
        // rfind from position 0 is a starts-with test. It leaves the tail free, such as the
        // position after "invalid JSON at byte".
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        EXPECT_TRUE(World::Get().objects().empty()) << "a failed build leaves nothing behind";
    }
}

}  // namespace
}  // namespace orb::test

namespace orb::test {
namespace {

TEST_F(LifecycleTest, IncludedFilesAddObjectsAndResolveIdsAcross) {
    std::string dir = ::testing::TempDir();
    // The two files refer to each other's ids, a to b and b to a, so no loading order works unless
    // references are resolved after both are read.
    std::ofstream(dir + "/inc_main.json") << R"({"include":["inc_part.json"],"objects":[
        {"id":"a","name":"A","components":{"LogComp":{"label":"a","other":"b"}}}]})";
    std::ofstream(dir + "/inc_part.json") << R"({"objects":[{"id":"b","name":"B","components":{"LogComp":{"label":"b","peer":"a"}}}],
        "templates":{"T":{"name":"T"}}})";
    std::ofstream(dir + "/inc_loop.json") << R"({"include":["inc_loop.json"],"objects":[]})";
    std::ofstream(dir + "/inc_escape.json") << R"({"include":["../etc/passwd"],"objects":[]})";
    World::Get().SetBuildScenes({dir + "/inc_main.json"});
    ASSERT_TRUE(World::Get().LoadSceneNow(0));
    GameObject* a = World::Get().FindByPath("/A");
    GameObject* b = World::Get().FindByPath("/B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetComponent<LogComp>()->other.get(), b);
    EXPECT_EQ(b->GetComponent<LogComp>()->peer.get(), a->GetComponent<LogComp>());
    // The template is defined only in the included file, so finding it shows that templates are
    // merged as well as objects.
    EXPECT_NE(World::Get().Instantiate(Template{"T"}), nullptr);
    // One file includes itself and the other names a path that leads out of its folder; both must
    // fail with an error, the first without recursing for ever.
    for (const char* bad : {"/inc_loop.json", "/inc_escape.json"}) {
        std::vector<std::string> errors;
        EXPECT_FALSE(SceneLoader::Parse(dir + bad, errors)) << bad;
        ASSERT_FALSE(errors.empty());
    }
}

}  // namespace
}  // namespace orb::test
