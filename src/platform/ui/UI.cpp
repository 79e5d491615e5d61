#include "platform/ui/UI.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/SceneLoader.h"
#include "platform/ScriptHooks.h"
#include "platform/Screen.h"
#include "platform/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace orb {

namespace {

// One thing the UI draws or hit-tests, in draw order.
struct Element {
    enum Kind { ImageK, TextK, ButtonK, FieldK } kind;
    Component* c;
    RectTransform* rt;
    int canvasOrder;
    Mat4 extra;  // press scale of enclosing buttons, in screen space
    bool hasExtra;
    Mat4 toWorld;  // rt->localToWorldMatrix(), when the walk could trust the layout
    bool hasMatrix;
};

struct ScriptTyping {
    Ref<InputField> field;
    std::string text;
};

}  // namespace

// Named as Button and InputField befriend it: it alone moves their press and focus state.
class UISystem : public EngineSystem {
public:
    Ref<Button> pressed;
    bool gestureOnUI = false;
    bool over = false;
    // On a frame without a press or release nothing but PointerOverUI() needs the hit test, so it waits
    // until asked: the pointer's point is kept, and `over` is worked out then.
    bool overPending = false;
    Vec2 overPoint{};
    bool consumed = false;     // this frame's pointer belongs to the UI; cleared at each BeginFrame
    int64_t lastFrame = -1;
    Ref<InputField> focus;
    std::vector<ScriptTyping> scriptTyping;
    std::vector<UIDrawItem> drawList;

    void BeginFrame() override {
        // A frame count that went back means a new run (tests, a replay): nothing carries over.
        if (Time::frameCount <= lastFrame) ResetState();
        lastFrame = Time::frameCount;
        consumed = false;
        DriveCanvases();
        // Typing runs the fields' handlers, which may move anything.
        bool layoutFresh = scriptTyping.empty() && Input::KeysThisFrame().empty();
        for (auto& s : scriptTyping)
            if (InputField* f = s.field.get()) {
                f->ActivateInputField();
                f->TypeText(s.text);
            }
        scriptTyping.clear();
        ApplyTyped();
        Process(Input::mousePosition(), Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0), layoutFresh);
    }

    void LateFrame(float) override {
        for (InputField* f : World::Get().FindObjectsOfType<InputField>()) f->RefreshLabel();
        DriveCanvases();
    }

    // What the last layout pass read, to tell whether another would change anything.
    struct LayoutInputs {
        bool valid = false;
        uint64_t transformWrites = 0, componentsVersion = 0;
        int screenW = 0, screenH = 0;
        std::vector<Canvas*> active, canvases;
        std::vector<RectTransform*> rects;
        std::vector<float> fields;  // each canvas's, then each rectangle's (the lists' sizes match them)
        std::vector<uint64_t> placement;  // TransformsRead's, when transformWrites was taken
    };
    LayoutInputs lastLayout;
    std::vector<RectTransform*> rectsNow;

    static constexpr int kCanvasFields = 3, kRectFields = 8;
    static void CanvasFields(const Canvas* c, float* out) {
        const float v[kCanvasFields] = {c->referenceResolution.x, c->referenceResolution.y, c->matchWidthOrHeight};
        std::memcpy(out, v, sizeof v);
    }
    static void RectFields(const RectTransform* r, float* out) {
        const float v[kRectFields] = {r->anchorMin.x, r->anchorMin.y, r->anchorMax.x, r->anchorMax.y,
                                      r->pivot.x,     r->pivot.y,     r->sizeDelta.x, r->sizeDelta.y};
        std::memcpy(out, v, sizeof v);
    }
    // The transforms a pass reads besides the fields: each rectangle's own (a write, a reparenting)
    // and, above a rectangle whose parent is none (a canvas's top), every one up to the root; as
    // their versions, with each rectangle's parent. Writes to any other transform (the bodies a
    // physics step moves, every frame of play) leave the layout as it was.
    static void TransformsRead(const std::vector<RectTransform*>& rects, std::vector<uint64_t>& out) {
        out.clear();
        for (const RectTransform* r : rects) {
            out.push_back(r->version());
            out.push_back(reinterpret_cast<uintptr_t>(r->parent()));
            if (!ComponentCast<RectTransform>(r->parent()))
                for (const Transform* t = r->parent(); t; t = t->parent()) out.push_back(t->version());
        }
    }
    std::vector<uint64_t> placementNow;

    // Nothing a pass reads has changed since the last one: then a pass would write nothing. Fields are
    // compared bit for bit, so that a NaN or a signed zero counts as the value the pass saw.
    bool LayoutUnchanged(const std::vector<Canvas*>& active, const std::vector<Canvas*>& canvases,
                         const std::vector<RectTransform*>& rects) {
        LayoutInputs& l = lastLayout;
        if (!l.valid || l.componentsVersion != World::Get().componentsVersion() || l.screenW != Screen::width ||
            l.screenH != Screen::height || l.active != active || l.canvases != canvases || l.rects != rects)
            return false;
        if (l.transformWrites != Transform::writes()) {
            TransformsRead(rects, placementNow);
            if (placementNow != l.placement) return false;
            l.transformWrites = Transform::writes();  // the same placement at this count too
        }
        // A canvas hung below another rectangle is driven before the pass moves what it hangs from, so
        // a second pass may move it again.
        for (const Canvas* c : canvases)
            for (const Transform* t = c->transform()->parent(); t; t = t->parent())
                if (ComponentCast<RectTransform>(t)) return false;
        const float* seen = l.fields.data();
        float now[kRectFields];
        for (const Canvas* c : canvases) {
            CanvasFields(c, now);
            if (std::memcmp(now, seen, kCanvasFields * sizeof(float)) != 0) return false;
            seen += kCanvasFields;
        }
        for (const RectTransform* r : rects) {
            RectFields(r, now);
            if (std::memcmp(now, seen, kRectFields * sizeof(float)) != 0) return false;
            seen += kRectFields;
        }
        return true;
    }

    // Keeps every UI transform's local position in step with its anchors, so world positions read by
    // game code (reparenting a note into a target) are right without asking a rectangle first.
    // Skipped when nothing it reads has changed since the last one.
    void DriveCanvases() {
        World& w = World::Get();
        std::vector<Canvas*> active = w.FindObjectsOfType<Canvas>();
        std::vector<Canvas*> canvases = w.FindObjectsOfType<Canvas>(true);
        // FindObjectsOfType<RectTransform>(true), into a list kept between frames.
        std::vector<RectTransform*>& rects = rectsNow;
        rects.clear();
        for (Component* c : w.ComponentsOfType(RectTransform::StaticType()))
            if (!c->destroying()) rects.push_back(static_cast<RectTransform*>(c));
        if (LayoutUnchanged(active, canvases, rects)) return;
        for (Canvas* c : active)
            if (c->isRootCanvas()) c->Drive();
        RectTransform::SyncLayoutAll(rects);
        LayoutInputs& l = lastLayout;
        l.valid = true;
        l.transformWrites = Transform::writes();
        TransformsRead(rects, l.placement);
        l.componentsVersion = w.componentsVersion();
        l.screenW = Screen::width;
        l.screenH = Screen::height;
        l.fields.resize(canvases.size() * kCanvasFields + rects.size() * kRectFields);
        float* out = l.fields.data();
        for (const Canvas* c : canvases) {
            CanvasFields(c, out);
            out += kCanvasFields;
        }
        for (const RectTransform* r : rects) {
            RectFields(r, out);
            out += kRectFields;
        }
        l.active = std::move(active);
        l.canvases = std::move(canvases);
        l.rects = rects;
    }

    // This frame's keys, in order, go to the focused field; Tab and Shift+Tab move the focus, and
    // text typed after a Tab goes to the field it reached.
    void ApplyTyped() {
        for (const Input::KeyEvent& k : Input::KeysThisFrame()) {
            InputField* f = focus.get();
            if (k.text.empty() && k.press.key == Key::Tab) {
                FocusNext(f, k.press.shift ? -1 : 1);
                continue;
            }
            if (!f) continue;
            if (!k.text.empty()) {
                f->TypeText(k.text);
                continue;
            }
            switch (k.press.key) {
                case Key::Backspace: f->Backspace(); break;
                case Key::Left: f->MoveCaret(-1); break;
                case Key::Right: f->MoveCaret(1); break;
                case Key::Home: f->MoveCaret(-(1 << 30)); break;
                case Key::End: f->MoveCaretToEnd(); break;
                case Key::Enter: SetFocus(nullptr); break;  // the screen itself may take Enter as its OK
                default: break;
            }
        }
    }

    // The visible interactable fields in reading order (top to bottom, then left to right); from
    // `from` one step in `dir`, wrapping. With no field focused, Tab takes the first and Shift+Tab
    // the last.
    void FocusNext(InputField* from, int dir);

    // layoutFresh: every rectangle was synced by DriveCanvases and no game code has run since.
    void Process(Vec2 p, bool down, bool up, bool layoutFresh = false);
    void SetFocus(InputField* f);
    void ResetState();
    bool Over();
};

namespace {

UISystem& Sys() {
    static UISystem s;
    return s;
}

}  // namespace

namespace {

Mat4 ScaleAbout(Vec2 c, float k) {
    Mat4 m;
    m.at(0, 0) = k;
    m.at(1, 1) = k;
    m.at(0, 3) = c.x * (1 - k);
    m.at(1, 3) = c.y * (1 - k);
    return m;
}

// The element types, looked up once: the walk asks of every component of every visible rectangle.
struct ElementTypes {
    const TypeInfo& rect = RectTransform::StaticType();
    const TypeInfo& image = Image::StaticType();
    const TypeInfo& text = Text::StaticType();
    const TypeInfo& button = Button::StaticType();
    const TypeInfo& field = InputField::StaticType();
};

const ElementTypes& Types() {
    static const ElementTypes t;
    return t;
}

bool IsRaycastTarget(Element::Kind kind, const Component* c) {
    switch (kind) {
        case Element::ImageK: return static_cast<const Image*>(c)->raycastTarget;
        case Element::TextK: return static_cast<const Text*>(c)->raycastTarget;
        case Element::ButtonK:
        case Element::FieldK: return true;
    }
    return false;
}

// An object's localToWorldMatrix(), worked out along the walk from its parent's when first needed, so
// that hit tests need not climb to the root for every rectangle. Only while the layout is trusted.
struct WorldPose {
    WorldPose(const WorldPose* p, const Transform* tr) : parent(p), t(tr) {}
    const WorldPose* parent;  // null at the top of the walk
    const Transform* t;
    mutable Mat4 m;
    mutable bool known = false;
    const Mat4& Get() const {
        if (!known) {
            Mat4 local = Mat4::TRS(t->localPosition(), t->localRotation(), t->localScale());
            m = parent ? parent->Get() * local : t->parent() ? t->parent()->localToWorldMatrix() * local : local;
            known = true;
        }
        return m;
    }
};

// parentPose: the parent's pose when the layout is trusted, else null (and null at the top of the walk).
void Walk(GameObject* g, int order, const Mat4& parentExtra, bool hasExtra, std::vector<Element>& out, bool trusted,
          const WorldPose* parentPose) {
    if (!g->activeSelf() || g->destroying()) return;
    const ElementTypes& types = Types();
    Transform* tr = g->transform();
    WorldPose pose{parentPose, tr};
    const Mat4* extra = &parentExtra;
    Mat4 scaled;
    if (tr->Type().IsA(types.rect)) {
        auto* rt = static_cast<RectTransform*>(tr);
        if (auto* b = static_cast<Button*>(g->GetComponent(types.button)); b && b->enabled() && b->visualScale() != 1) {
            Vec2 cs[4];
            rt->GetScreenCorners(cs);
            Vec2 centre{(cs[0].x + cs[2].x) * 0.5f, (cs[0].y + cs[2].y) * 0.5f};
            scaled = ScaleAbout(centre, b->visualScale()) * parentExtra;
            extra = &scaled;
            hasExtra = true;
        }
        for (const auto& up : g->components()) {
            Component* c = up.get();
            if (!c->enabled()) continue;
            const TypeInfo& type = c->Type();
            Element::Kind kind;
            if (type.IsA(types.image)) kind = Element::ImageK;
            else if (type.IsA(types.text)) kind = Element::TextK;
            else if (type.IsA(types.button)) kind = Element::ButtonK;
            else if (type.IsA(types.field)) kind = Element::FieldK;
            else continue;
            // The hit test follows at once, with nothing run in between: only its targets need a pose.
            bool forHit = trusted && IsRaycastTarget(kind, c);
            out.push_back({kind, c, rt, order, *extra, hasExtra, forHit ? pose.Get() : Mat4{}, forHit});
        }
    }
    for (Transform* t : tr->children())
        Walk(t->gameObject(), order, *extra, hasExtra, out, trusted, trusted ? &pose : nullptr);
}

std::vector<Canvas*> RootCanvases() {
    std::vector<Canvas*> roots;
    for (Canvas* c : World::Get().FindObjectsOfType<Canvas>())
        if (c->isRootCanvas() && ComponentCast<RectTransform>(c->transform())) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

// trusted: under a RectTransform::TrustLastSync, with every rectangle synced since the last change.
std::vector<Element> Elements(bool trusted = false) {
    std::vector<Element> out;
    out.reserve(64);
    for (Canvas* c : RootCanvases()) {
        c->Drive();
        Walk(c->gameObject(), c->sortingOrder, Mat4{}, false, out, trusted, nullptr);
    }
    return out;
}

bool IsRaycastTarget(const Element& e) { return IsRaycastTarget(e.kind, e.c); }

bool Hits(const Element& e, Vec2 screen) {
    Vec2 p = screen;
    if (e.hasExtra) {
        // Undo the press scale (uniform, about a point) before testing the rectangle.
        float k = e.extra.at(0, 0);
        if (!(k != 0)) return false;
        p = {(screen.x - e.extra.at(0, 3)) / k, (screen.y - e.extra.at(1, 3)) / k};
    }
    return e.hasMatrix ? e.rt->ContainsScreenPoint(p, e.rt->RectToScreen(e.toWorld)) : e.rt->ContainsScreenPoint(p);
}

GameObject* RaycastIn(const std::vector<Element>& els, Vec2 screen) {
    for (auto it = els.rbegin(); it != els.rend(); ++it)
        if (IsRaycastTarget(*it) && Hits(*it, screen)) return it->c->gameObject();
    return nullptr;
}

template <class T>
T* OwnerUp(GameObject* g) {
    for (Transform* t = g ? g->transform() : nullptr; t; t = t->parent()) {
        if (T* c = t->gameObject()->GetComponent<T>(); c && c->enabled()) return c;
        if (t->gameObject()->GetComponent<Canvas>() && t->gameObject()->GetComponent<Canvas>()->isRootCanvas()) break;
    }
    return nullptr;
}

// UI components on a node without "RectTransform" get a plain transform and would silently never show.
void CheckUiNodes(const Json& node, const std::string& file, const std::string& path, std::vector<std::string>& errors) {
    if (!node.is_object()) return;
    if (auto c = node.find("components"); c != node.end() && c->is_object() && !c->contains("RectTransform"))
        for (const char* t : {"Canvas", "Image", "Text", "Button", "InputField"})
            if (c->contains(t))
                errors.push_back(file + ": " + path + "/components/" + t + ": needs a RectTransform on its object (add \"RectTransform\": {})");
    if (auto ch = node.find("children"); ch != node.end() && ch->is_array())
        for (size_t k = 0; k < ch->size(); ++k) CheckUiNodes((*ch)[k], file, path + "/children/" + SceneLoader::NodeSegment(k, (*ch)[k]), errors);
}

void CheckUiScene(const SceneFile& sf, std::vector<std::string>& errors) {
    if (auto o = sf.json.find("objects"); o != sf.json.end() && o->is_array())
        for (size_t k = 0; k < o->size(); ++k) CheckUiNodes((*o)[k], sf.file, "/objects/" + SceneLoader::NodeSegment(k, (*o)[k]), errors);
    if (auto t = sf.json.find("templates"); t != sf.json.end() && t->is_object())
        for (auto it = t->begin(); it != t->end(); ++it) CheckUiNodes(it.value(), sf.file, "/templates/" + it.key(), errors);
    for (const auto& inc : sf.includes)
        if (inc) CheckUiScene(*inc, errors);
}

Vec2 Centre(RectTransform* rt) {
    Vec2 s = rt->size();
    Vec3 p = rt->RectToScreen().MultiplyPoint({s.x * 0.5f, s.y * 0.5f, 0});
    return {p.x, p.y};
}

}  // namespace

void UISystem::FocusNext(InputField* from, int dir) {
    struct Stop {
        InputField* f;
        Vec2 at;
    };
    std::vector<Stop> stops;
    for (InputField* f : World::Get().FindObjectsOfType<InputField>()) {
        auto* rt = ComponentCast<RectTransform>(f->transform());
        if (!f->interactable || !f->isActiveAndEnabled() || !rt || !rt->canvas()) continue;
        stops.push_back({f, Centre(rt)});
    }
    if (stops.empty()) return;
    // Rows within half a field's height of each other read as one row.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        if (std::abs(a.at.y - b.at.y) > 8.0f) return a.at.y < b.at.y;
        return a.at.x < b.at.x;
    });
    const int n = static_cast<int>(stops.size());
    int at = -1;
    for (int k = 0; k < n; ++k)
        if (stops[k].f == from) at = k;
    int next = at < 0 ? (dir > 0 ? 0 : n - 1) : ((at + dir) % n + n) % n;
    SetFocus(stops[next].f);
}

void UI::Install() {
    // The UI phase comes after the input phase, so the pointer is polled by the time ours reads it.
    Engine::Get().AddSystem(&Sys(), Phase::UI);
}

bool UISystem::Over() {
    if (overPending) {
        over = RaycastIn(Elements(), overPoint) != nullptr;
        overPending = false;
    }
    return over;
}

bool UI::PointerOverUI() { return Sys().Over(); }
bool UI::ConsumedThisFrame() { return Sys().consumed; }

GameObject* UI::Raycast(Vec2 screen) { return RaycastIn(Elements(), screen); }

Button* UI::ButtonAt(Vec2 screen) { return OwnerUp<Button>(Raycast(screen)); }

void UISystem::Process(Vec2 p, bool down, bool up, bool layoutFresh) {
    UISystem& s = *this;
    if (!down && !up) {
        s.overPending = true;
        s.overPoint = p;
        return;
    }
    s.overPending = false;
    GameObject* hit;
    if (layoutFresh) {
        RectTransform::TrustLastSync trust;
        hit = RaycastIn(Elements(true), p);
    } else {
        hit = RaycastIn(Elements(), p);
    }
    s.over = hit != nullptr;
    if (down) {
        s.gestureOnUI = hit != nullptr;
        if (hit) s.consumed = true;
        if (Button* old = s.pressed.get()) old->pressed_ = false;
        Button* b = OwnerUp<Button>(hit);
        s.pressed = (b && b->IsInteractable()) ? b : nullptr;
        if (Button* nb = s.pressed.get()) nb->pressed_ = true;
        InputField* f = OwnerUp<InputField>(hit);
        SetFocus(f && f->interactable ? f : nullptr);
    }
    if (up) {
        if (s.gestureOnUI || hit) s.consumed = true;
        Button* b = s.pressed.get();
        s.pressed = nullptr;
        s.gestureOnUI = false;
        if (b) {
            b->pressed_ = false;
            if (OwnerUp<Button>(hit) == b && b->IsInteractable()) b->Click();
        }
    }
}

void UI::ProcessPointer(Vec2 p, bool down, bool up) { Sys().Process(p, down, up); }

InputField* UI::focused() { return Sys().focus.get(); }

void UISystem::SetFocus(InputField* f) {
    UISystem& s = *this;
    InputField* old = s.focus.get();
    if (old == f) return;
    s.focus = f;
    if (f) {
        f->focusTime_ = Time::realTime;
        f->MoveCaretToEnd();
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (f) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
}

void UISystem::ResetState() {
    UISystem& s = *this;
    if (Button* b = s.pressed.get()) b->pressed_ = false;
    s.pressed = nullptr;
    s.gestureOnUI = false;
    s.over = false;
    s.overPending = false;
    s.lastLayout.valid = false;
    s.consumed = false;
    s.focus = nullptr;
    s.scriptTyping.clear();
}

void UI::Focus(InputField* f) { Sys().SetFocus(f); }
void UI::Reset() { Sys().ResetState(); }

std::vector<Canvas*> UI::Canvases() { return RootCanvases(); }

const std::vector<UIDrawItem>& UI::DrawList() {
    UISystem& s = Sys();
    s.drawList.clear();
    // Which images a button tints.
    std::map<const Image*, const Button*> tinted;
    for (Button* b : World::Get().FindObjectsOfType<Button>())
        if (Image* g = b->graphic()) tinted[g] = b;
    InputField* focus = focused();
    for (const Element& e : Elements()) {
        if (e.kind != Element::ImageK && e.kind != Element::TextK) continue;
        UIDrawItem it;
        it.source = e.c;
        it.rectToScreen = e.hasExtra ? e.extra * e.rt->RectToScreen() : e.rt->RectToScreen();
        it.size = e.rt->size();
        it.canvasOrder = e.canvasOrder;
        if (e.kind == Element::ImageK) {
            auto* img = static_cast<Image*>(e.c);
            it.kind = UIDrawItem::Kind::Image;
            it.color = img->color;
            if (auto t = tinted.find(img); t != tinted.end()) {
                Color k = t->second->tint();
                it.color = {it.color.r * k.r, it.color.g * k.g, it.color.b * k.b, it.color.a * k.a};
            }
            s.drawList.push_back(it);
        } else {
            auto* txt = static_cast<Text*>(e.c);
            it.kind = UIDrawItem::Kind::Text;
            it.color = txt->color;
            it.rasterScale = txt->RasterScale();
            s.drawList.push_back(it);
            if (focus && focus->textComponent.get() == txt && focus->caretVisible()) {
                UIDrawItem caret = it;
                caret.kind = UIDrawItem::Kind::Caret;
                caret.source = focus;
                s.drawList.push_back(caret);
            }
        }
    }
    return s.drawList;
}

std::optional<Vec2> UI::ButtonPoint(const std::string& type, const std::string& method, std::string& err) {
    std::vector<Element> els = Elements();
    std::vector<std::string> unavailable;
    Button* best = nullptr;
    size_t bestIndex = 0;
    Vec2 bestPoint;
    for (Button* b : World::Get().FindObjectsOfType<Button>(true)) {
        if (!b->BindsTo(type, method)) continue;
        std::string path = b->gameObject()->Path();
        auto* rt = ComponentCast<RectTransform>(b->transform());
        if (!b->gameObject()->activeInHierarchy()) { unavailable.push_back(path + " (hidden)"); continue; }
        if (!b->enabled()) { unavailable.push_back(path + " (button disabled)"); continue; }
        if (!b->interactable) { unavailable.push_back(path + " (not interactable)"); continue; }
        if (!rt || !rt->canvas()) { unavailable.push_back(path + " (not on a canvas)"); continue; }
        size_t index = els.size();
        for (size_t k = 0; k < els.size(); ++k)
            if (els[k].c == b) index = k;
        if (index == els.size()) { unavailable.push_back(path + " (its canvas is hidden)"); continue; }
        Vec2 p = Centre(rt);
        if (els[index].hasExtra) {
            Vec3 q = els[index].extra.MultiplyPoint({p.x, p.y, 0});
            p = {q.x, q.y};
        }
        if (!(p.x >= 0 && p.y >= 0 && p.x < float(Screen::width) && p.y < float(Screen::height))) {
            unavailable.push_back(path + " (off screen)");
            continue;
        }
        GameObject* hit = RaycastIn(els, p);
        Button* reached = OwnerUp<Button>(hit);
        if (reached != b) {
            unavailable.push_back(path + " (covered by " + (hit ? hit->Path() : std::string("nothing: zero size")) + ")");
            continue;
        }
        if (!best || index > bestIndex) {
            best = b;
            bestIndex = index;
            bestPoint = p;
        }
    }
    if (best) return bestPoint;
    err = "no visible interactable button is bound to " + type + "." + method;
    if (unavailable.empty()) {
        const TypeInfo* t = TypeRegistry::Find(type);
        if (type != "GameObject" && !t) err += " (there is no component type \"" + type + "\")";
        else if (t && !t->FindMethod(method)) err += " (" + type + " has no bindable method \"" + method + "\")";
        else err += " (no button binds it)";
    } else {
        err += "; bound but unavailable: ";
        for (size_t k = 0; k < unavailable.size(); ++k) err += (k ? ", " : "") + unavailable[k];
    }
    return std::nullopt;
}

void UI::InstallScriptHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SceneLoader::AddContentCheck(&CheckUiScene);
    ScriptHooks::buttonPoint = [](const std::string& type, const std::string& method, std::string& err) {
        return UI::ButtonPoint(type, method, err);
    };
    ScriptHooks::typeText = [](GameObject* g, const std::string& text, std::string& err) -> bool {
        if (!g) { err = "no object"; return false; }
        InputField* f = g->GetComponent<InputField>();
        if (!f) f = g->GetComponentInChildren<InputField>(true);
        if (!f) { err = g->Path() + " has no InputField"; return false; }
        if (!f->isActiveAndEnabled()) { err = f->gameObject()->Path() + ": the input field is hidden"; return false; }
        if (!f->interactable) { err = f->gameObject()->Path() + ": the input field is not interactable"; return false; }
        // Applied at the start of the next frame, as typed keys are.
        Sys().scriptTyping.push_back({f, text});
        return true;
    };
    auto previousPoint = ScriptHooks::objectPoint;
    ScriptHooks::objectPoint = [previousPoint](GameObject* g) -> std::optional<Vec2> {
        if (g)
            if (auto* rt = ComponentCast<RectTransform>(g->transform()); rt && rt->canvas()) return Centre(rt);
        return previousPoint ? previousPoint(g) : std::nullopt;
    };
    auto previousProp = ScriptHooks::property;
    ScriptHooks::property = [previousProp](GameObject* g, const std::string& prop) -> std::optional<Json> {
        std::string p = !prop.empty() && prop[0] == '.' ? prop.substr(1) : prop;
        if (g) {
            if (p == "text") {
                if (Text* t = g->GetComponent<Text>()) return Json(t->text);
                if (InputField* f = g->GetComponent<InputField>()) return Json(f->text);
            } else if (p == "fillAmount") {
                if (Image* i = g->GetComponent<Image>()) return Json(i->fillAmount);
            } else if (p == "focused") {
                if (InputField* f = g->GetComponent<InputField>()) return Json(f->isFocused());
            } else if (p == "interactable") {
                if (Button* b = g->GetComponent<Button>()) return Json(b->interactable);
                if (InputField* f = g->GetComponent<InputField>()) return Json(f->interactable);
            }
        }
        return previousProp ? previousProp(g, prop) : std::nullopt;
    };
}

}  // namespace orb
