#include <cmath>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/PlatformTypes.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"
#include "platform/ScriptHooks.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UI.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

std::vector<std::string> g_calls;

// Target of scene bindings: one method per argument kind.
class UiProbe : public Component {
    ORB_COMPONENT(UiProbe)
public:
    void Tapped() { g_calls.push_back("Tapped"); }
    void TakeInt(int v) { g_calls.push_back("int " + std::to_string(v)); }
    void TakeFloat(float v) { g_calls.push_back("float " + std::to_string(v)); }
    void TakeBool(bool v) { g_calls.push_back(v ? "bool true" : "bool false"); }
    void TakeString(std::string v) { g_calls.push_back("string " + v); }
};
ORB_IMPLEMENT_COMPONENT(UiProbe, Component)
void UiProbe::Reflect(TypeBuilder<UiProbe>& t) {
    t.Method("Tapped", &UiProbe::Tapped)
        .Method("TakeInt", &UiProbe::TakeInt)
        .Method("TakeFloat", &UiProbe::TakeFloat)
        .Method("TakeBool", &UiProbe::TakeBool)
        .Method("TakeString", &UiProbe::TakeString);
}

class UiTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        TypeRegistry::Add(UiProbe::StaticType());
        Screen::width = 1080;
        Screen::height = 2340;
        Input::Reset();
        UI::Reset();
        g_calls.clear();
    }
    void TearDown() override {
        Screen::width = 1080;
        Screen::height = 2340;
        UI::Reset();
        Input::Reset();
        EngineFixture::TearDown();
    }

    static GameObject* MakeCanvas(const std::string& name, int order = 0) {
        GameObject* g = World::Get().CreateObject(name, nullptr, true);
        g->AddComponent<Canvas>()->sortingOrder = order;
        return g;
    }
    // A rectangle of the given size whose centre sits at (x, y) in canvas pixels from the top-left.
    static GameObject* MakeRect(GameObject* parent, const std::string& name, Vec2 centre, Vec2 size) {
        GameObject* g = World::Get().CreateObject(name, parent->transform(), true);
        auto* rt = static_cast<RectTransform*>(g->transform());
        rt->anchorMin = rt->anchorMax = {0, 1};
        rt->sizeDelta = size;
        rt->SetAnchoredPosition({centre.x, -centre.y});
        return g;
    }
    static Button* MakeButton(GameObject* parent, const std::string& name, Vec2 centre, Vec2 size) {
        GameObject* g = MakeRect(parent, name, centre, size);
        g->AddComponent<Image>();
        Button* b = g->AddComponent<Button>();
        b->AddListener([name] { g_calls.push_back(name); });
        return b;
    }
    static void Tap(Vec2 p) {
        Input::Inject(p, PointerAction::Press);
        Input::Inject(p, PointerAction::Release);
        Frames(1);
    }
};

using Calls = std::vector<std::string>;

TEST_F(UiTest, TapGoesToTheTopmostButtonOnceAndUiTakesItFromTheBoard) {
    GameObject* back = MakeCanvas("Back", 0);
    // Created first but drawn above "Back": sorting order decides, not creation.
    GameObject* front = MakeCanvas("Front", 5);
    MakeButton(back, "Low", {300, 300}, {400, 400});
    MakeButton(back, "High", {400, 400}, {200, 200});        // later sibling: on top of Low
    Button* off = MakeButton(back, "Off", {200, 200}, {100, 100});  // on top of Low, not interactable
    off->interactable = false;
    MakeButton(back, "Hidden", {450, 200}, {100, 100})->gameObject()->SetActive(false);
    MakeButton(back, "Shrunk", {200, 400}, {100, 100})->transform()->SetLocalScale({0, 0, 1});
    MakeButton(front, "FrontBtn", {700, 700}, {200, 200});
    GameObject* cover = MakeRect(front, "Cover", {300, 120}, {200, 60});  // a panel: no button
    cover->AddComponent<Image>();
    GameObject* label = MakeRect(front, "Label", {150, 470}, {100, 100});  // text lets taps through
    label->AddComponent<Text>()->text = "hi";
    MakeButton(back, "UnderFront", {700, 700}, {300, 300});

    struct Case {
        Vec2 point;
        const char* click;  // "" = no click
        bool consumed;
    };
    const Case cases[] = {
        {{120, 300}, "Low", true},
        {{400, 400}, "High", true},          // overlap: the later sibling
        {{200, 200}, "", true},              // the disabled button swallows it
        {{450, 200}, "Low", true},           // hidden button takes nothing
        {{200, 400}, "Low", true},           // scaled to zero takes nothing
        {{700, 700}, "FrontBtn", true},      // higher canvas wins over the earlier-sorted one
        {{830, 830}, "UnderFront", true},    // outside the front button: the one below
        {{300, 120}, "", true},              // the panel swallows it
        {{130, 470}, "Low", true},           // through the label
        {{1000, 2000}, "", false},           // empty screen: the board's tap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tap at " << c.point.x << "," << c.point.y);
        g_calls.clear();
        Tap(c.point);
        EXPECT_EQ(g_calls, c.click[0] ? Calls{c.click} : Calls{});
        EXPECT_EQ(UI::ConsumedThisFrame(), c.consumed);
        EXPECT_EQ(UI::PointerOverUI(), c.consumed);
        Frames(1);  // nothing more arrives later
        EXPECT_EQ(g_calls.size(), c.click[0] ? 1u : 0u);
        EXPECT_FALSE(UI::ConsumedThisFrame());
    }
}

// Between presses and releases the pointer's point is tested when PointerOverUI() asks, against the UI
// as it stands then.
TEST_F(UiTest, HoverIsAnsweredWhenAskedAtThePointersPoint) {
    GameObject* canvas = MakeCanvas("C");
    Button* b = MakeButton(canvas, "B", {300, 300}, {200, 200});
    auto* rt = static_cast<RectTransform*>(b->transform());
    struct Case {
        const char* what;
        Vec2 point;
        std::function<void()> afterFrame;
        bool over;
    };
    const Case cases[] = {
        {"over the button", {300, 300}, [] {}, true},
        {"off it", {700, 700}, [] {}, false},
        {"back on it", {300, 300}, [] {}, true},
        {"on it, hidden after the frame", {300, 300}, [&] { b->gameObject()->SetActive(false); }, false},
        {"shown again", {300, 300}, [&] { b->gameObject()->SetActive(true); }, true},
        {"off it, moved under it after the frame", {700, 700}, [&] { rt->SetAnchoredPosition({700, -700}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input::Inject(c.point, PointerAction::Move);
        Frames(1);
        c.afterFrame();
        EXPECT_EQ(UI::PointerOverUI(), c.over);
        EXPECT_EQ(UI::PointerOverUI(), c.over);  // asked again: the same
        EXPECT_FALSE(UI::ConsumedThisFrame());
    }
    EXPECT_TRUE(g_calls.empty());
    // A press decides at once, whatever happens after it.
    Input::Inject({700, 700}, PointerAction::Press);
    Frames(1);
    rt->SetAnchoredPosition({300, -300});
    EXPECT_TRUE(UI::PointerOverUI());
    EXPECT_TRUE(UI::ConsumedThisFrame());
}

TEST_F(UiTest, ClickFiresOnReleaseOverThePressedButtonOnly) {
    GameObject* c = MakeCanvas("C");
    Button* a = MakeButton(c, "A", {200, 200}, {200, 200});
    MakeButton(c, "B", {600, 200}, {200, 200});

    Input::Inject({200, 200}, PointerAction::Press);
    Frames(1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(a->isPressed());
    EXPECT_TRUE(UI::ConsumedThisFrame());
    Input::Inject({600, 200}, PointerAction::Move);  // slide off onto B and back
    Frames(1);
    Input::Inject({210, 190}, PointerAction::Release);
    Frames(1);
    EXPECT_EQ(g_calls, (Calls{"A"}));
    EXPECT_FALSE(a->isPressed());

    g_calls.clear();
    Input::Inject({200, 200}, PointerAction::Press);
    Frames(1);
    Input::Inject({600, 200}, PointerAction::Release);  // released over another button
    Frames(1);
    EXPECT_TRUE(g_calls.empty());

    // A gesture that began on the UI still belongs to it when it ends over the board.
    Input::Inject({200, 200}, PointerAction::Press);
    Frames(1);
    Input::Inject({900, 1800}, PointerAction::Release);
    Frames(1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(UI::ConsumedThisFrame());

    // A button made non-interactable while held does not click.
    Input::Inject({200, 200}, PointerAction::Press);
    Frames(1);
    a->interactable = false;
    Input::Inject({200, 200}, PointerAction::Release);
    Frames(1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(UiTest, RectanglesFollowAnchorsCanvasScaleAndTransforms) {
    Screen::width = 540;
    Screen::height = 1170;  // half the reference: scale factor 0.5
    GameObject* c = MakeCanvas("C");
    GameObject* panel = World::Get().CreateObject("Panel", c->transform(), true);
    auto* prt = static_cast<RectTransform*>(panel->transform());
    prt->anchorMin = {0, 0};
    prt->anchorMax = {1, 0.5f};        // bottom half, inset by 40 on each side
    prt->sizeDelta = {-80, -80};
    GameObject* chip = World::Get().CreateObject("Chip", panel->transform(), true);
    auto* crt = static_cast<RectTransform*>(chip->transform());
    crt->anchorMin = crt->anchorMax = {1, 1};  // top-right corner of the panel
    crt->pivot = {1, 1};
    crt->sizeDelta = {100, 50};
    crt->SetAnchoredPosition({-10, -20});

    auto near = [](Rect a, Rect b) {
        return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f && std::fabs(a.width - b.width) < 0.01f &&
               std::fabs(a.height - b.height) < 0.01f;
    };
    EXPECT_TRUE(near(prt->GetWorldRect(), Rect{40, 1210, 1000, 1090}));
    EXPECT_TRUE(near(prt->GetScreenRect(), Rect{20, 605, 500, 545}));
    EXPECT_TRUE(near(crt->GetWorldRect(), Rect{930, 1230, 100, 50}));

    // The panel grows: the chip keeps its anchored offset from the new corner.
    prt->sizeDelta = {-80, 120};
    EXPECT_TRUE(near(crt->GetWorldRect(), Rect{930, 1130, 100, 50}));
    EXPECT_EQ(crt->anchoredPosition(), (Vec2{-10, -20}));

    // Moving the transform (as a tween does) moves the anchored position with it.
    crt->SetLocalPosition(crt->localPosition() + Vec3{-30, 0, 0});
    EXPECT_NEAR(crt->anchoredPosition().x, -40, 1e-3);
    EXPECT_TRUE(near(crt->GetWorldRect(), Rect{900, 1130, 100, 50}));

    // Scale and rotation apply about the pivot (the chip's top-right corner).
    crt->SetLocalScale({2, 2, 1});
    EXPECT_TRUE(near(crt->GetWorldRect(), Rect{800, 1130, 200, 100}));
    crt->SetLocalScale({1, 1, 1});
    crt->SetLocalEulerAngles({0, 0, 90});  // counter-clockwise on screen, y up
    EXPECT_TRUE(near(crt->GetWorldRect(), Rect{1000, 1130, 50, 100}));
    crt->SetLocalEulerAngles({0, 0, 0});

    // Reparenting that keeps the world pose leaves the rectangle where it is on screen.
    Rect before = crt->GetWorldRect();
    crt->SetParent(c->transform(), true);
    EXPECT_TRUE(near(crt->GetWorldRect(), before));
    // The hit test agrees with the drawn rectangle (screen pixels = canvas pixels / 2 here).
    EXPECT_EQ(UI::Raycast({(before.x + 5) * 0.5f, (before.y + 5) * 0.5f}), nullptr);  // no raycast target yet
    chip->AddComponent<Image>();
    EXPECT_EQ(UI::Raycast({(before.x + 5) * 0.5f, (before.y + 5) * 0.5f}), chip);
    EXPECT_EQ(UI::Raycast({(before.x - 5) * 0.5f, (before.y + 5) * 0.5f}), nullptr);
}

TEST_F(UiTest, InputFieldTypingLimitAndValueChanged) {
    GameObject* c = MakeCanvas("C");
    GameObject* fieldObj = MakeRect(c, "Name", {540, 500}, {600, 100});
    GameObject* label = MakeRect(fieldObj, "Text", {300, 50}, {600, 100});
    GameObject* hint = MakeRect(fieldObj, "Hint", {300, 50}, {600, 100});
    fieldObj->AddComponent<Image>();
    auto* probe = fieldObj->AddComponent<UiProbe>();
    InputField* f = fieldObj->AddComponent<InputField>();
    f->textComponent = label->AddComponent<Text>();
    f->placeholder = hint->AddComponent<Text>();
    f->placeholder->text = "Enter a name";
    f->characterLimit = 5;
    f->onValueChanged.push_back({probe->gameObject(), "UiProbe", "TakeString", Json()});  // gets the new text
    f->onValueChanged.push_back({probe->gameObject(), "UiProbe", "Tapped", Json()});      // takes none
    std::vector<std::string> heard;
    f->AddListener([&](const std::string& s) { heard.push_back(s); });

    Tap({540, 500});
    ASSERT_TRUE(f->isFocused());
    std::string err;
    ASSERT_TRUE(ScriptHooks::typeText(fieldObj, "Bo\tb\xC3\xA9!xyz", err)) << err;
    Frames(1);
    // The tab is dropped; the limit of 5 codepoints cuts "xyz".
    EXPECT_EQ(f->text, "Bob\xC3\xA9!");
    EXPECT_EQ(heard, (std::vector<std::string>{"B", "Bo", "Bob", "Bob\xC3\xA9", "Bob\xC3\xA9!"}));
    EXPECT_EQ(g_calls.size(), 10u);
    EXPECT_EQ(g_calls[0], "string B");
    EXPECT_EQ(g_calls[1], "Tapped");
    EXPECT_EQ(f->textComponent->text, f->text);
    EXPECT_FALSE(f->placeholder->enabled());

    heard.clear();
    for (int k = 0; k < 6; ++k) f->Backspace();  // one more than there is: no extra notification
    EXPECT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard.back(), "");
    Frames(1);
    EXPECT_TRUE(f->placeholder->enabled());

    // Invalid UTF-8 arrives as U+FFFD; editing in the middle follows the caret.
    heard.clear();
    f->TypeText("a\xFF" "c");
    f->MoveCaret(-1);
    f->TypeText("b");
    EXPECT_EQ(f->text, "a\xEF\xBF\xBD" "bc");
    EXPECT_EQ(f->caretPosition(), 3);

    // A tap elsewhere unfocuses; typing then goes nowhere.
    Tap({100, 2200});
    EXPECT_FALSE(f->isFocused());
    f->interactable = false;
    EXPECT_FALSE(ScriptHooks::typeText(fieldObj, "x", err));
    EXPECT_NE(err.find("not interactable"), std::string::npos);
}

// The keyboard queue: text and keys in the order they came, Tab and Shift+Tab through the visible
// fields in reading order, Enter leaving the field; an empty centred field's caret before its hint.
TEST_F(UiTest, KeyboardFocusOrderAndCaret) {
    GameObject* c = MakeCanvas("C");
    auto field = [&](const char* name, Vec2 at) {
        GameObject* o = MakeRect(c, name, at, {600, 100});
        GameObject* label = MakeRect(o, "Text", {300, 50}, {600, 100});
        GameObject* hint = MakeRect(o, "Hint", {300, 50}, {600, 100});
        o->AddComponent<Image>();
        InputField* f = o->AddComponent<InputField>();
        f->textComponent = label->AddComponent<Text>();
        f->placeholder = hint->AddComponent<Text>();
        f->placeholder->text = "PLAYER NAME";
        f->textComponent->alignment = f->placeholder->alignment = TextAnchor::MiddleCenter;
        return f;
    };
    // Created out of reading order, with a hidden one between them.
    InputField* lower = field("Lower", {540, 900});
    InputField* hidden = field("Hidden", {540, 700});
    InputField* upper = field("Upper", {540, 500});
    hidden->gameObject()->SetActive(false);
    Frames(1);

    // Nothing focused: the caret is nowhere and keys go nowhere.
    Input::InjectText("x");
    Input::InjectKey({Key::Tab, false});
    Frames(1);
    EXPECT_TRUE(upper->isFocused());
    EXPECT_EQ(upper->text, "");

    // The caret of an empty field sits before the centred hint, not in its middle.
    const float hintStart = upper->placeholder->Layout().lines.at(0).x;
    EXPECT_LT(upper->caretRect().x, hintStart);

    Input::InjectText("ab");
    Input::InjectKey({Key::Left, false});
    Input::InjectText("c");
    Input::InjectKey({Key::Tab, false});
    Input::InjectText("d");
    Frames(1);
    EXPECT_EQ(upper->text, "acb");
    EXPECT_EQ(lower->text, "d");
    EXPECT_TRUE(lower->isFocused());
    // Past the end it wraps; Shift+Tab goes back; the hidden field is never a stop.
    const struct {
        KeyPress key;
        InputField* focused;
    } steps[] = {{{Key::Tab, false}, upper}, {{Key::Tab, true}, lower}, {{Key::Tab, true}, upper}};
    for (const auto& s : steps) {
        Input::InjectKey(s.key);
        Frames(1);
        EXPECT_EQ(UI::focused(), s.focused);
    }
    // With text, the caret is after it.
    Input::InjectKey({Key::End, false});
    Frames(1);
    EXPECT_GE(upper->caretRect().x, upper->textComponent->Layout().lines.at(0).x + 1);
    Input::InjectKey({Key::Enter, false});
    Frames(1);
    EXPECT_EQ(UI::focused(), nullptr);
    EXPECT_TRUE(Input::GetKeyDown(Key::Enter));  // the screen may take it as its OK
}

constexpr const char* kScene = R"({
  "scene": "ui",
  "objects": [
    { "id": "probe", "name": "Probe", "components": { "UiProbe": {} } },
    { "name": "Canvas", "components": { "RectTransform": {}, "Canvas": {} }, "children": [
      { "name": "Play", "components": {
          "RectTransform": { "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [300, 120], "anchoredPosition": [0, 400] },
          "Image": { "color": "#336699" },
          "Button": { "onClick": [
            { "target": "probe", "component": "UiProbe", "method": "Tapped" },
            { "target": "probe", "component": "UiProbe", "method": "TakeInt", "arg": 3 },
            { "target": "probe", "component": "UiProbe", "method": "TakeFloat", "arg": 1.5 },
            { "target": "probe", "component": "UiProbe", "method": "TakeBool", "arg": true },
            { "target": "probe", "component": "UiProbe", "method": "TakeString", "arg": "x" },
            { "target": "/Canvas/Panel", "component": "GameObject", "method": "SetActive", "arg": false } ] } } },
      { "name": "Panel", "components": { "RectTransform": {} } },
      { "name": "Greyed", "components": {
          "RectTransform": { "sizeDelta": [100, 100], "anchoredPosition": [0, -400] },
          "Button": { "interactable": false, "onClick": [ { "target": "probe", "component": "UiProbe", "method": "TakeInt", "arg": 9 } ] } } }
    ] }
  ]
})";

TEST_F(UiTest, SceneBindingsCallMethodsWithTheirArguments) {
    std::vector<std::string> errors;
    auto sf = SceneLoader::ParseText(kScene, "ui.json", errors);
    ASSERT_TRUE(sf && SceneLoader::Build(*sf, errors)) << (errors.empty() ? "" : errors[0]);
    std::string err;
    auto p = ScriptHooks::buttonPoint("UiProbe", "Tapped", err);
    ASSERT_TRUE(p) << err;
    EXPECT_NEAR(p->x, 540, 0.01);
    EXPECT_NEAR(p->y, 1170 - 400, 0.01);
    Tap(*p);
    EXPECT_EQ(g_calls, (Calls{"Tapped", "int 3", "float 1.500000", "bool true", "string x"}));
    EXPECT_FALSE(World::Get().FindByPath("/Canvas/Panel")->activeSelf());

    // With Play hidden, the only other button bound to TakeInt is greyed out: the error lists both.
    World::Get().FindByPath("/Canvas/Play")->SetActive(false);
    auto none = ScriptHooks::buttonPoint("UiProbe", "TakeInt", err);
    EXPECT_FALSE(none);
    EXPECT_NE(err.find("/Canvas/Play (hidden)"), std::string::npos) << err;
    EXPECT_NE(err.find("/Canvas/Greyed (not interactable)"), std::string::npos) << err;
    EXPECT_FALSE(ScriptHooks::buttonPoint("UiProbe", "Nope", err));
    EXPECT_NE(err.find("no bindable method"), std::string::npos) << err;

    EXPECT_EQ(ScriptHooks::property(World::Get().FindByPath("/Canvas/Greyed"), ".interactable"), Json(false));
}

TEST_F(UiTest, BadBindingsAreSceneErrorsWithTheirPath) {
    struct Case {
        const char* binding;
        const char* error;
    };
    const Case cases[] = {
        {R"({ "target": "probe", "component": "Nope", "method": "Tapped" })", "unknown component type \"Nope\""},
        {R"({ "target": "probe", "component": "UiProbe", "method": "Gone" })", "UiProbe has no bindable method \"Gone\""},
        {R"({ "target": "probe", "component": "UiProbe", "method": "TakeInt", "arg": "three" })", "TakeInt takes int, got string"},
        {R"({ "target": "probe", "component": "UiProbe", "method": "Tapped", "arg": 1 })", "Tapped takes no argument"},
        {R"({ "target": "canvas", "component": "UiProbe", "method": "Tapped" })", "has no UiProbe"},
        {R"({ "component": "UiProbe", "method": "Tapped" })", "binding has no \"target\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding);
        std::string text = std::string(R"({ "scene": "bad", "objects": [
            { "id": "probe", "name": "Probe", "components": { "UiProbe": {} } },
            { "id": "canvas", "name": "C", "components": { "RectTransform": {}, "Canvas": {}, "Button": { "onClick": [ )") +
                           c.binding + "] } } } ] }";
        std::vector<std::string> errors;
        auto sf = SceneLoader::ParseText(text, "bad.json", errors);
        ASSERT_TRUE(sf);
        SceneLoader::Build(*sf, errors);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("bad.json: /objects/1[canvas]/components/Button/onClick/0"), std::string::npos) << errors[0];
        World::Get().Clear();
    }
}

TEST(Utf8, DecodesAndReplacesEachBadSequenceOnce) {
    struct Case {
        const char* bytes;
        std::u32string want;
    };
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600"},
        {"a\x80" "b", U"a\uFFFDb"},              // stray continuation byte
        {"\xC0\xAF", U"\uFFFD\uFFFD"},           // overlong: both bytes are bad
        {"\xE2\x82", U"\uFFFD"},                 // truncated at the end: one replacement
        {"\xE2\x82x", U"\uFFFDx"},               // truncated before a good byte, which survives
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // a surrogate is not a character
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xFF", U"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(DecodeUtf8(c.bytes), c.want);
    }
    EXPECT_EQ(EncodeUtf8(DecodeUtf8("\xC3\xA9\xF0\x9F\x98\x80")), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(TextLayout, LongTextStaysInsideItsRectangleAndEndsInAnEllipsis) {
    Font* font = Font::Get("");
    ASSERT_TRUE(font->hasGlyphs()) << "DejaVu Sans (fonts-dejavu-core) is needed for text";
    TextSettings st;
    st.fontSize = 40;
    st.rectSize = {500, 100};
    std::string name(10000, 'W');
    name[5000] = ' ';
    for (bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrapped" : "one line");
        st.wrap = wrap;
        TextLayout L = font->Layout(name, st);
        EXPECT_TRUE(L.elided);
        ASSERT_FALSE(L.quads.empty());
        EXPECT_LE(L.lines.size() * L.lineHeight, 100.0f + 1e-3f);
        EXPECT_EQ(L.quads.back().codepoint, U'\u2026');
        for (const GlyphQuad& q : L.quads) {
            EXPECT_GE(q.p0.x, -2.0f);  // a glyph's ink may start a hair left of its pen
            EXPECT_LE(q.p1.x, 500.0f + 1e-3f);
        }
    }
    // Short text fits as is; bad bytes draw U+FFFD and control characters draw nothing.
    st.wrap = true;
    TextLayout L = font->Layout("A\x01\xFF" "B", st);
    EXPECT_FALSE(L.elided);
    std::u32string drawn;
    for (const GlyphQuad& q : L.quads) drawn.push_back(q.codepoint);
    EXPECT_EQ(drawn, U"A\uFFFDB");
    // Best fit shrinks instead of cutting.
    st.bestFit = true;
    st.minFontSize = 8;
    st.rectSize = {500, 50};  // one line at most
    TextLayout fit = font->Layout("A somewhat long player name", st);
    EXPECT_FALSE(fit.elided);
    EXPECT_LT(fit.fontSize, 40);
    EXPECT_GE(fit.fontSize, 8);
    EXPECT_EQ(fit.lines.size(), 1u);
}

// Players' names in other scripts: what DejaVu lacks comes from the fallback face (fonts-droid-fallback),
// in the regular and the bold font, and only a character no face has is drawn as the replacement.
TEST(TextLayout, NamesInOtherScriptsDrawTheirOwnGlyphs) {
    TextSettings st;
    st.fontSize = 48;
    st.rectSize = {1000, 100};
    for (bool bold : {false, true}) {
        Font* font = Font::Get("", bold);
        ASSERT_TRUE(font->hasGlyphs());
        // Where the replacement glyph sits in the atlas: a name drawn with it would share the spot.
        const TextLayout none = font->Layout("\xEF\xBF\xBD", st);
        ASSERT_EQ(none.quads.size(), 1u);
        const Vec2 replacement = none.quads[0].uv0;
        const struct {
            const char* name;
            const char* text;
            bool wide;  // Han characters and Hangul syllables are about one em across
        } names[] = {{"Chinese", "王小明", true}, {"Japanese", "さくら", false}, {"Japanese kanji", "山田", true},
                     {"Korean", "김민준", true},   {"Arabic", "ليلى", false},
                     {"Greek", "Ζωή", false}};
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(n.name) + (bold ? " bold" : ""));
            const TextLayout L = font->Layout(n.text, st);
            EXPECT_EQ(L.missingGlyphs, 0);
            ASSERT_EQ(L.quads.size(), DecodeUtf8(n.text).size());
            for (const GlyphQuad& q : L.quads) {
                EXPECT_FALSE(q.uv0.x == replacement.x && q.uv0.y == replacement.y) << "U+" << std::hex << uint32_t(q.codepoint);
                if (n.wide) {
                    EXPECT_GT(q.p1.x - q.p0.x, 0.6f * st.fontSize);
                }
            }
        }
        // U+0378 is unassigned: no face has it, and it is counted.
        const TextLayout unknown = font->Layout("A\xCD\xB8", st);
        EXPECT_EQ(unknown.missingGlyphs, 1);
        ASSERT_EQ(unknown.quads.size(), 2u);
        EXPECT_EQ(unknown.quads[1].uv0.x, replacement.x);
    }
}

TEST(ImageFill, VisibleAreaMatchesTheFillAmount) {
    World::Get().Clear();
    RegisterPlatformTypes();
    GameObject* g = World::Get().CreateObject("Img", nullptr, true);
    static_cast<RectTransform*>(g->transform())->sizeDelta = {200, 100};
    Image* img = g->AddComponent<Image>();
    auto area = [&] {
        std::vector<UIVertex> t;
        img->BuildFillMesh(t);
        double a = 0;
        for (size_t k = 0; k + 2 < t.size(); k += 3) {
            Vec2 p = t[k].pos, q = t[k + 1].pos, r = t[k + 2].pos;
            a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
        }
        return a;
    };
    for (FillMethod m : {FillMethod::Horizontal, FillMethod::Vertical})
        for (int origin = 0; origin < 2; ++origin)
            for (float f : {0.0f, 0.1f, 0.5f, 0.8f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "method " << int(m) << " origin " << origin << " fill " << f);
                img->fillMethod = m;
                img->fillOrigin = origin;
                img->fillAmount = f;
                EXPECT_NEAR(area(), 20000.0 * f, 0.5);
            }
    // Radial sweeps cut by angle about the centre (100, 50) of the 200 x 100 rectangle.
    struct Radial {
        int origin;
        float fill;
        double area;
    };
    const Radial radial[] = {
        {0, 0.125f, 1250},  // 45 degrees from the bottom: a right triangle on the bottom edge
        {0, 0.25f, 5000},   // the bottom-left quarter
        {1, 0.125f, 3750},  // 45 degrees from the right: passes the bottom-right corner
        {2, 0.5f, 10000},
        {3, 1.0f, 20000},
        {0, 0.0f, 0},
    };
    img->fillMethod = FillMethod::Radial360;
    for (const Radial& r : radial) {
        SCOPED_TRACE(testing::Message() << "radial origin " << r.origin << " fill " << r.fill);
        img->fillOrigin = r.origin;
        img->fillAmount = r.fill;
        EXPECT_NEAR(area(), r.area, 0.5);
    }
    // A radial fill starting at the top sweeps clockwise: at a quarter it covers the top-right quadrant.
    img->fillMethod = FillMethod::Radial360;
    img->fillOrigin = 2;
    img->fillAmount = 0.25f;
    std::vector<UIVertex> t;
    img->BuildFillMesh(t);
    for (const UIVertex& v : t) {
        EXPECT_GE(v.pos.x, 100 - 1e-3);
        EXPECT_LE(v.pos.y, 50 + 1e-3);
    }
    World::Get().Clear();
}

}  // namespace
}  // namespace orb::test
