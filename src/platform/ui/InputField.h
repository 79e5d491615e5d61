#pragma once
// A one-line text field. A tap on it focuses it (and starts SDL text input when a window exists);
// a tap anywhere else unfocuses it. Typed characters (SDL text input, or the script's `type`) are
// inserted at the caret, Backspace deletes before it, Left/Right/Home/End move it. Every change
// calls onValueChanged with the new text (bindings with no argument of their own get the text when
// their method takes a string). characterLimit counts codepoints; 0 means no limit. Control
// characters are never inserted; invalid UTF-8 becomes U+FFFD.
#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Object.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIBinding.h"

namespace orb {

class InputField : public Component {
    ORB_COMPONENT(InputField)
public:
    std::string text;                // read freely; assigning it directly does not notify
    int characterLimit = 0;
    Ref<Text> textComponent;         // shows the text
    Ref<Text> placeholder;           // enabled while the text is empty
    std::vector<UIBinding> onValueChanged;
    bool interactable = true;

    void SetText(const std::string& utf8);               // notifies when it changes
    void SetTextWithoutNotify(const std::string& utf8);
    void AddListener(std::function<void(const std::string&)> fn);

    bool isFocused() const;
    void ActivateInputField();
    void DeactivateInputField();
    // Inserts at the caret as typing does (limit, filtering, one notification per codepoint).
    void TypeText(const std::string& utf8);
    void Backspace();
    void MoveCaret(int delta);        // in codepoints
    void MoveCaretToEnd();
    int caretPosition() const { return caret_; }  // codepoints before the caret

    // For the renderer: is the caret drawn this frame (focused, blinking on real time), and where,
    // in the textComponent's rect space.
    bool caretVisible() const;
    Rect caretRect() const;

    void Awake() override;
    void OnDisable() override;

private:
    void Changed(const std::string& before);
    void RefreshLabel();
    friend class UISystem;
    std::vector<std::function<void(const std::string&)>> listeners_;
    int caret_ = 0;
    double focusTime_ = 0;
    std::string shown_;  // last text pushed into textComponent
};

}  // namespace orb
