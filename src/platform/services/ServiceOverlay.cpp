/*
 * Builds overlay UI out of engine objects. MakeCanvas gives a root that outlives scene loads, and
 * Panel, Picture and Label add children stretched between two anchors of their parent. Place swaps
 * that stretch for a fixed size, so it is called after the object is made. Notice combines these
 * into a timed message and remembers the latest one in a static reference, through which the next
 * call removes it.
 */
#include "platform/services/ServiceOverlay.h"

#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace orb::ServiceOverlay {

namespace {
// Null when the UI types are not registered (an engine test without them): the object then has a
// plain Transform, which must not be written as a rectangle.
RectTransform* RectOf(GameObject* g) { return ComponentCast<RectTransform>(g->transform()); }
void Stretch(RectTransform* rt, Vec2 amin, Vec2 amax) {
    if (!rt) return;
    rt->anchorMin = amin;
    rt->anchorMax = amax;
    rt->sizeDelta = {0, 0};
    rt->SetAnchoredPosition({0, 0});
}
// Without a handler no Button is added at all. With one, the transition is None, so a press
// neither tints nor shrinks the object.
void Tappable(GameObject* g, std::function<void()> onTap) {
    if (!onTap) return;
    Button* b = g->AddComponent<Button>();
    b->transition = ButtonTransition::None;
    b->AddListener(std::move(onTap));
}
}  // namespace

GameObject* MakeCanvas(const std::string& name, int sortingOrder) {
    GameObject* g = World::Get().CreateObject(name, nullptr, true);
    g->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    World::Get().DontDestroyOnLoad(g);
    return g;
}

GameObject* Panel(Transform* parent, const std::string& name, Vec2 amin, Vec2 amax, Color color, std::function<void()> onTap) {
    GameObject* g = World::Get().CreateObject(name, parent, true);
    Stretch(RectOf(g), amin, amax);
    g->AddComponent<Image>()->color = color;
    Tappable(g, std::move(onTap));
    return g;
}

Image* Picture(Transform* parent, const std::string& name, const std::string& sprite, Vec2 amin, Vec2 amax,
               std::function<void()> onTap) {
    GameObject* g = World::Get().CreateObject(name, parent, true);
    Stretch(RectOf(g), amin, amax);
    Image* img = g->AddComponent<Image>();
    img->sprite.name = sprite;
    if (!Image::SpriteBorderOf(img->sprite).empty()) img->type = ImageType::Sliced;
    // Must be read before onTap is moved from in the next line, as a moved-from function has no
    // specified content.
    img->raycastTarget = bool(onTap);
    Tappable(g, std::move(onTap));
    return img;
}

void Place(GameObject* g, Vec2 anchor, Vec2 size, Vec2 offset) {
    RectTransform* rt = RectOf(g);
    if (!rt) return;
    // With both anchors on one point, sizeDelta is the whole size. Notice's strip, 110 high at
    // offset 260 from the bottom edge, spans 205 to 315 units above it.
    rt->anchorMin = rt->anchorMax = anchor;
    rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(offset);
}

Text* Label(Transform* parent, const std::string& text, float fontSize, Color color, Vec2 amin, Vec2 amax) {
    GameObject* g = World::Get().CreateObject("Label", parent, true);
    Stretch(RectOf(g), amin, amax);
    Text* t = g->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    t->alignment = TextAnchor::MiddleCenter;
    return t;
}

GameObject* Notice(const std::string& text, float seconds, Color back, Color ink) {
    static Ref<GameObject> last;
    if (GameObject* old = last.get()) World::Get().Destroy(old);
    GameObject* root = MakeCanvas("Notice", 1050);
    last = root;
    GameObject* strip = Panel(root->transform(), "Strip", {0, 0}, {1, 1}, back);
    Place(strip, {0.5f, 0}, {1040, 110}, {0, 260});
    // The anchors leave 3% free at either side: 31.2 of the strip's 1040 units.
    Text* label = Label(strip->transform(), text, 34, ink, {0.03f, 0}, {0.97f, 1});
    label->wrap = false;
    label->bestFit = true;  // a long line (a folder's name) shrinks rather than being cut
    label->minFontSize = 20;
    // The tween's callback runs in later frames, when the image or the text may be gone, so it
    // holds references and tests them instead of keeping raw pointers.
    Ref<Image> img(strip->GetComponent<Image>());
    Ref<Text> txt(label);
    const float alpha = back.a;
    constexpr float kFadeSeconds = 0.3f;
    // For 2.5 seconds this is 2.5 / 2.8, about 0.893: the notice stays at full strength up to
    // there and fades over the rest.
    const float hold = seconds / (seconds + kFadeSeconds);  // of the tween's 0..1
    Tweens::Float(
        root, [] { return 0.0f; },
        [img, txt, alpha, ink, hold](float t) {
            // Falls from 1 at hold to 0 at the end; with hold 0.893, t = 0.9465 gives about 0.5.
            // It scales the starting alphas, so a translucent strip fades from its own value.
            const float fade = t < hold ? 1 : (1 - t) / (1 - hold);
            if (img) img->color.a = alpha * fade;
            if (txt) txt->color.a = ink.a * fade;
        },
        1.0f, seconds + kFadeSeconds)
        .OnComplete([] {
            if (GameObject* g = last.get()) World::Get().Destroy(g);
        });
    return root;
}

}  // namespace orb::ServiceOverlay
