#pragma once
// A tappable button. A tap is a press and a release of the primary pointer over the same button
// (the release may come frames later; sliding off and back still counts, as in mainstream UIs).
// The click runs at the release, in the UI system's BeginFrame, before any Update of that frame:
// first the scene bindings in order, then the listeners added from code.
#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/ui/Image.h"
#include "platform/NamedEnum.h"
#include "platform/ui/UIBinding.h"

namespace orb {

enum class ButtonTransition { None, ColorTint, Scale };
ORB_NAMED_ENUM_CODEC(ButtonTransition, "None", "ColorTint", "Scale")

class Button : public Component {
    ORB_COMPONENT(Button)
public:
    // A button that is not interactable still covers what lies below it: a tap on it is swallowed.
    bool interactable = true;
    std::vector<UIBinding> onClick;
    ButtonTransition transition = ButtonTransition::ColorTint;
    Ref<Image> targetGraphic;                  // tinted; defaults to the Image on the same object
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float pressedScale = 0.92f;                // Scale transition: drawn this much smaller while held

    void AddListener(std::function<void()> fn);
    void RemoveAllListeners();
    // Runs the click as a tap would (if interactable and active). Records nothing by itself.
    void Click();
    bool IsInteractable() const;  // interactable, enabled and active in the hierarchy
    bool isPressed() const { return pressed_; }

    // What the renderer applies on top of the graphic's own colour and scale (press feedback).
    Color tint() const;
    float visualScale() const;

    Image* graphic() const;
    bool BindsTo(const std::string& type, const std::string& method) const;

    void Awake() override;
    void OnDisable() override;

private:
    friend class UISystem;
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

}  // namespace orb
