/*
 * Runs a button's click handlers and works out its press feedback. Click goes through
 * IsInteractable, then calls the scene bindings before the listeners added from code. tint and
 * visualScale only compute values from the transition and the pressed state; they change nothing.
 */
#include "platform/ui/Button.h"

#include "platform/GameObject.h"
#include "platform/ui/UI.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Button, Component)
void Button::Reflect(TypeBuilder<Button>& t) {
    // listeners_ and pressed_ are left out, so they remain runtime state.
    t.Field("interactable", &Button::interactable)
        .Field("onClick", &Button::onClick)
        .Field("transition", &Button::transition)
        .Field("targetGraphic", &Button::targetGraphic)
        .Field("normalColor", &Button::normalColor)
        .Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor)
        .Field("pressedScale", &Button::pressedScale);
}

void Button::Awake() {}
// A button disabled while held would otherwise still count as pressed when enabled again.
void Button::OnDisable() { pressed_ = false; }

void Button::AddListener(std::function<void()> fn) {
    // An empty function is dropped here, since calling it in Click would throw.
    if (fn) listeners_.push_back(std::move(fn));
}
void Button::RemoveAllListeners() { listeners_.clear(); }

bool Button::IsInteractable() const { return interactable && isActiveAndEnabled() && !gameObject()->destroying(); }

void Button::Click() {
    if (!IsInteractable()) return;
    // Copies: a handler may rewire or destroy this button.
    std::vector<UIBinding> bindings = onClick;
    std::vector<std::function<void()>> fns = listeners_;
    // Interactability is not tested again between handlers, so one that disables the button does
    // not stop the rest.
    for (const UIBinding& b : bindings) b.Invoke();
    for (auto& fn : fns) fn();
}

Image* Button::graphic() const {
    if (Image* g = targetGraphic.get()) return g;
    return GetComponent<Image>();
}

Color Button::tint() const {
    if (transition != ButtonTransition::ColorTint) return {1, 1, 1, 1};
    // Disabled wins over pressed.
    if (!interactable) return disabledColor;
    return pressed_ ? pressedColor : normalColor;
}

float Button::visualScale() const { return transition == ButtonTransition::Scale && pressed_ && interactable ? pressedScale : 1; }

bool Button::BindsTo(const std::string& type, const std::string& method) const {
    for (const UIBinding& b : onClick)
        if (b.Matches(type, method)) return true;
    return false;
}

}  // namespace orb
