// The UI system syncs every rectangle each frame in one pass that visits shared ancestors once, and
// hit-tests right after it without syncing again. Both must give what syncing each rectangle on its own
// gives, and nothing that changes the layout after the pass (handlers of a click or of typing) may be missed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Input.h"
#include "platform/PlatformTypes.h"
#include "platform/ScriptHooks.h"
#include "platform/Screen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UI.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

RectTransform* Rect(GameObject* g) { return static_cast<RectTransform*>(g->transform()); }

GameObject* Make(const std::string& name, GameObject* parent, bool rect, Vec2 anchorMin, Vec2 anchorMax, Vec2 sizeDelta,
                 Vec2 anchored) {
    GameObject* g = World::Get().CreateObject(name, parent ? parent->transform() : nullptr, rect);
    if (rect) {
        RectTransform* r = Rect(g);
        r->anchorMin = anchorMin;
        r->anchorMax = anchorMax;
        r->sizeDelta = sizeDelta;
        r->SetAnchoredPosition(anchored);
    } else {
        g->transform()->SetLocalPosition({anchored.x, anchored.y, 0});
    }
    return g;
}

class UiLayoutPassTest : public EngineFixture {
protected:
    // Half the reference resolution: canvas pixels are two screen pixels, so scaling is exercised.
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        Fresh(540, 1170);
    }
    void TearDown() override {
        Fresh(1080, 2340);
        EngineFixture::TearDown();
    }
    static void Fresh(int width, int height) {
        Screen::width = width;
        Screen::height = height;
        Input::Reset();
        UI::Reset();
    }
};

// A scene with the shapes the pass must handle, then changes that only a sync brings into the local
// positions. Every rectangle's pose goes into the returned record, bit for bit.
std::vector<float> BuildChangeAndSync(const std::function<void(const std::vector<RectTransform*>&)>& sync) {
    World& w = World::Get();
    GameObject* canvas = w.CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    GameObject* panel = Make("Panel", canvas, true, {0, 0}, {1, 0.5f}, {-80, -80}, {0, 0});
    GameObject* corner = Make("Corner", panel, true, {1, 1}, {1, 1}, {100, 50}, {-10, -20});
    GameObject* deep = Make("Deep", corner, true, {0, 0}, {1, 1}, {-4, -4}, {3, 1});
    GameObject* hidden = Make("Hidden", panel, true, {0.5f, 0}, {0.5f, 0}, {20, 20}, {5, 5});
    Make("HiddenChild", hidden, true, {1, 1}, {1, 1}, {10, 10}, {0, 0});
    // A plain transform inside the tree, and a second root canvas below it: its chain starts afresh.
    GameObject* plain = Make("Plain", corner, false, {}, {}, {}, {7, 9});
    GameObject* inner = w.CreateObject("InnerCanvas", plain->transform(), true);
    inner->AddComponent<Canvas>();
    Make("InnerChild", inner, true, {1, 0}, {1, 0}, {30, 30}, {-15, 15});
    // Rectangles on no canvas at all.
    GameObject* loose = Make("Loose", nullptr, true, {0, 0}, {0, 0}, {200, 100}, {0, 0});
    GameObject* looseChild = Make("LooseChild", loose, true, {1, 1}, {1, 1}, {10, 10}, {-5, -5});
    hidden->SetActive(false);
    // A root canvas hung below a rectangle through a plain transform: driving it depends on that
    // rectangle's sync, which comes later in creation order than the canvas's first visit.
    GameObject* hung = w.CreateObject("HungCanvas", nullptr, true);
    hung->AddComponent<Canvas>();
    Make("HungChild", hung, true, {0, 0}, {0, 0}, {10, 10}, {5, 5});
    GameObject* frame = Make("Frame", nullptr, true, {0, 0}, {0, 0}, {300, 300}, {0, 0});
    GameObject* edge = Make("Edge", frame, true, {1, 1}, {1, 1}, {10, 10}, {0, 0});
    GameObject* mount = Make("Mount", edge, false, {}, {}, {}, {1, 2});
    hung->transform()->SetParent(mount->transform(), false);
    Make("HungLate", hung, true, {1, 1}, {1, 1}, {10, 10}, {-5, -5});

    // Changes seen only after a sync: sizes of parents, a move through the Transform API, a new parent.
    Rect(panel)->sizeDelta = {-40, 160};
    Rect(loose)->sizeDelta = {300, 50};
    Rect(frame)->sizeDelta = {500, 100};
    Rect(hidden)->sizeDelta = {60, 60};
    corner->transform()->SetLocalPosition(corner->transform()->localPosition() + Vec3{-30, 12, 0});
    plain->transform()->SetLocalPosition({11, -3, 0});
    looseChild->transform()->SetParent(deep->transform(), true);

    std::vector<RectTransform*> rects = World::Get().FindObjectsOfType<RectTransform>(true);
    sync(rects);
    std::vector<float> pose;
    for (RectTransform* r : rects) {
        Vec3 p = r->localPosition();
        Vec3 s = r->localScale();
        Vec2 a = r->anchoredPosition();
        for (float f : {p.x, p.y, p.z, s.x, s.y, a.x, a.y}) pose.push_back(f);
    }
    return pose;
}

TEST_F(UiLayoutPassTest, OnePassGivesWhatSyncingEachRectangleGives) {
    std::vector<float> alone = BuildChangeAndSync([](const std::vector<RectTransform*>& rects) {
        for (RectTransform* r : rects) r->SyncLayout();
    });
    ResetEngine();
    RegisterPlatformTypes();
    std::vector<float> pass = BuildChangeAndSync([](const std::vector<RectTransform*>& rects) {
        RectTransform::SyncLayoutAll(rects);
    });
    ASSERT_EQ(alone.size(), pass.size());
    EXPECT_EQ(0, std::memcmp(alone.data(), pass.data(), alone.size() * sizeof(float)));
    // A second pass over a synced scene changes nothing.
    RectTransform::SyncLayoutAll(World::Get().FindObjectsOfType<RectTransform>(true));
    ResetEngine();
    RegisterPlatformTypes();
    EXPECT_EQ(alone, BuildChangeAndSync([](const std::vector<RectTransform*>& rects) {
                  RectTransform::SyncLayoutAll(rects);
                  RectTransform::SyncLayoutAll(rects);
              }));
}

// The layout changes in a handler; a hit test after it in the same frame must see the new layout.
TEST_F(UiLayoutPassTest, HandlersThatChangeTheLayoutAreSeenByTheNextHitTest) {
    UI::InstallScriptHooks();
    GameObject* canvas = World::Get().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    // A bar across the top; its button hangs from the bar's right edge, so widening the bar moves the
    // button only when the layout is synced.
    GameObject* bar = Make("Bar", canvas, true, {0, 1}, {0, 1}, {400, 100}, {200, -50});
    GameObject* knob = Make("Knob", bar, true, {1, 0.5f}, {1, 0.5f}, {100, 100}, {-50, 0});
    knob->AddComponent<Image>();
    int knobClicks = 0;
    knob->AddComponent<Button>()->AddListener([&] { ++knobClicks; });
    GameObject* trigger = Make("Trigger", canvas, true, {0, 0}, {0, 0}, {200, 200}, {100, 100});
    trigger->AddComponent<Image>();
    GameObject* seenInHandler = nullptr;
    // Screen pixels are canvas pixels / 2 here; the knob's centre once the bar has grown to 800 about its middle.
    const Vec2 movedKnob{275, 25};
    trigger->AddComponent<Button>()->AddListener([&] {
        Rect(bar)->sizeDelta = {800, 100};
        seenInHandler = UI::Raycast(movedKnob);
    });
    GameObject* fieldObj = Make("Field", canvas, true, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 80}, {0, 0});
    fieldObj->AddComponent<Image>();
    InputField* field = fieldObj->AddComponent<InputField>();
    Frames(1);

    ASSERT_EQ(UI::Raycast(movedKnob), nullptr);
    Input::Inject({50, 1120}, PointerAction::Press);
    Input::Inject({50, 1120}, PointerAction::Release);
    Frames(1);
    EXPECT_EQ(seenInHandler, knob) << "a click handler's change";

    // Typing is applied in the frame's start, before the pointer: its handler's change must count.
    Rect(bar)->sizeDelta = {400, 100};
    Frames(1);
    ASSERT_EQ(UI::Raycast(movedKnob), nullptr);
    field->AddListener([&](const std::string&) { Rect(bar)->sizeDelta = {800, 100}; });
    std::string err;
    ASSERT_TRUE(ScriptHooks::typeText(fieldObj, "x", err)) << err;
    Input::Inject(movedKnob, PointerAction::Press);
    Frames(1);
    Input::Inject(movedKnob, PointerAction::Release);
    Frames(1);
    EXPECT_EQ(knobClicks, 1) << "a typing handler's change";
}

// Where its target stands when Update runs: after the frame's layout pass, before anything else syncs.
class PoseProbe : public Component {
    ORB_COMPONENT(PoseProbe)
public:
    Transform* target = nullptr;
    Vec3 seen{};
    void Update() override { seen = target->position(); }
};
ORB_IMPLEMENT_COMPONENT(PoseProbe, Component)
void PoseProbe::Reflect(TypeBuilder<PoseProbe>&) {}

// The frame's first pass is skipped when nothing it reads changed since the last frame's; anything done
// between two frames must still reach the next frame's Update. Screen 540 x 1170 at half scale: the
// canvas's centre is at (270, 585), and a canvas unit is half a pixel.
TEST_F(UiLayoutPassTest, ChangesBetweenFramesReachTheNextUpdate) {
    struct Scene {
        GameObject* canvas;
        GameObject* panel;  // 400 x 200, centred
        GameObject* child;  // at the panel's top-right corner: (370, 635)
        PoseProbe* probe;
    };
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        Vec2 seen;
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}, {370, 635}},
        {"a parent's size", [](Scene& s) { Rect(s.panel)->sizeDelta = {600, 200}; }, {420, 635}},
        {"a parent's pivot", [](Scene& s) { Rect(s.panel)->pivot = {0, 0}; }, {470, 685}},
        {"its own anchors", [](Scene& s) { Rect(s.child)->anchorMin = Rect(s.child)->anchorMax = {0, 0}; }, {170, 535}},
        {"a parent moved", [](Scene& s) { s.panel->transform()->SetLocalPosition({100, 0, 0}); }, {420, 635}},
        {"the screen's size",
         [](Scene&) {
             Screen::width = 1080;
             Screen::height = 2340;
         },
         {740, 1270}},
        {"the canvas's reference", [](Scene& s) { s.canvas->GetComponent<Canvas>()->referenceResolution = {540, 1170}; }, {470, 685}},
        {"a new rectangle",
         [](Scene& s) { s.probe->target = Make("New", s.panel, true, {0, 1}, {0, 1}, {10, 10}, {0, 0})->transform(); },
         {170, 635}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEngine();
        RegisterPlatformTypes();
        Fresh(540, 1170);
        Scene s;
        s.canvas = World::Get().CreateObject("Canvas", nullptr, true);
        s.canvas->AddComponent<Canvas>();
        s.panel = Make("Panel", s.canvas, true, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200}, {0, 0});
        s.child = Make("Child", s.panel, true, {1, 1}, {1, 1}, {10, 10}, {0, 0});
        s.probe = World::Get().CreateObject("Probe")->AddComponent<PoseProbe>();
        s.probe->target = s.child->transform();
        Frames(2);
        ASSERT_NEAR(s.probe->seen.x, 370, 1e-3f);
        ASSERT_NEAR(s.probe->seen.y, 635, 1e-3f);
        c.change(s);
        Frames(1);
        EXPECT_NEAR(s.probe->seen.x, c.seen.x, 1e-3f);
        EXPECT_NEAR(s.probe->seen.y, c.seen.y, 1e-3f);
    }
}

}  // namespace
}  // namespace orb::test

namespace orb::test {
namespace {

// Runs a change in its Update, on the frame it is armed for.
class Changer : public Component {
    ORB_COMPONENT(Changer)
public:
    std::function<void()> change;
    void Update() override {
        if (change) std::exchange(change, nullptr)();
    }
};
ORB_IMPLEMENT_COMPONENT(Changer, Component)
void Changer::Reflect(TypeBuilder<Changer>&) {}

// The frame's second pass, after Update, is skipped when nothing it reads changed, however many other
// transforms were written (bodies moved by the physics step, every frame of play). What a frame's
// Update changes must still be laid out when the frame ends: each rectangle where a sync of its own
// chain puts it.
TEST_F(UiLayoutPassTest, ChangesMadeInUpdateAreLaidOutByTheFramesEnd) {
    struct Scene {
        GameObject* holder;  // a plain object the canvas hangs below
        GameObject* canvas;
        GameObject* panel;
        GameObject* group;  // a plain object inside the panel
        GameObject* child;  // a rectangle at the panel's corner
        GameObject* grouped;  // a rectangle inside the plain group
        GameObject* body;  // a plain object outside the UI
    };
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}},
        {"only a body outside the UI moved", [](Scene& s) { s.body->transform()->SetLocalPosition({3, 4, 5}); }},
        {"a parent's size", [](Scene& s) { Rect(s.panel)->sizeDelta = {600, 200}; }},
        {"a parent moved", [](Scene& s) { s.panel->transform()->SetLocalPosition({100, 0, 0}); }},
        {"its own anchors", [](Scene& s) { Rect(s.child)->anchorMin = Rect(s.child)->anchorMax = {0, 0}; }},
        {"the object the canvas hangs below moved", [](Scene& s) { s.holder->transform()->SetLocalPosition({40, 30, 0}); }},
        {"the object the canvas hangs below turned", [](Scene& s) { s.holder->transform()->SetLocalEulerAngles({0, 0, 90}); }},
        {"a plain group inside the panel moved", [](Scene& s) { s.group->transform()->SetLocalPosition({25, -5, 0}); }},
        {"a rectangle moved to another parent", [](Scene& s) { s.child->transform()->SetParent(s.canvas->transform(), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEngine();
        RegisterPlatformTypes();
        Fresh(540, 1170);
        Scene s;
        s.holder = World::Get().CreateObject("Holder");
        s.canvas = World::Get().CreateObject("Canvas", s.holder->transform(), true);
        s.canvas->AddComponent<Canvas>();
        s.panel = Make("Panel", s.canvas, true, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200}, {0, 0});
        s.group = Make("Group", s.panel, false, {}, {}, {}, {10, 10});
        s.child = Make("Child", s.panel, true, {1, 1}, {1, 1}, {10, 10}, {0, 0});
        s.grouped = Make("Grouped", s.group, true, {0, 0}, {0, 0}, {10, 10}, {5, 5});
        s.body = World::Get().CreateObject("Body");
        Changer* changer = World::Get().CreateObject("Changer")->AddComponent<Changer>();
        Frames(2);
        changer->change = [&s, &c] { c.change(s); };
        Frames(1);
        for (GameObject* g : {s.canvas, s.panel, s.child, s.grouped}) {
            SCOPED_TRACE(g->name);
            const Vec3 left = g->transform()->position();
            Rect(g)->SyncLayout();  // outside the frame nothing is trusted: the chain is synced afresh
            const Vec3 synced = g->transform()->position();
            EXPECT_EQ(std::memcmp(&left, &synced, sizeof left), 0)
                << "left at (" << left.x << ", " << left.y << "), synced at (" << synced.x << ", " << synced.y << ")";
        }
    }
}

}  // namespace
}  // namespace orb::test
