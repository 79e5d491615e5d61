/*
 * Holds the text as UTF-8 but edits it as codepoints: typing and Backspace decode it, change it at
 * caret_, encode it again and finish in Changed, which refreshes the label, restarts the blink and
 * notifies. SetText gets there through SetTextWithoutNotify, which replaces everything and moves
 * the caret to the end. Focus is kept by UI, so the field asks UI rather than storing a flag.
 */
#include "platform/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/UI.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(InputField, Component)
void InputField::Reflect(TypeBuilder<InputField>& t) {
    t.Field("text", &InputField::text)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("onValueChanged", &InputField::onValueChanged)
        .Field("interactable", &InputField::interactable);
}

namespace {
// Line feed and tab count too, which keeps the field to one line.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The text as codepoints, with anything a field cannot hold (control characters) dropped.
std::u32string Clean(const std::string& utf8) {
    std::u32string out;
    for (char32_t c : DecodeUtf8(utf8))
        if (!IsControl(c)) out.push_back(c);
    return out;
}
}  // namespace

void InputField::Awake() {
    caret_ = static_cast<int>(DecodeUtf8(text).size());
    RefreshLabel();
}

void InputField::OnDisable() {
    // Checked first, so that disabling this field cannot take the focus from another.
    if (UI::focused() == this) UI::Focus(nullptr);
}

bool InputField::isFocused() const { return UI::focused() == this; }
void InputField::ActivateInputField() {
    if (interactable && isActiveAndEnabled()) UI::Focus(this);
}
void InputField::DeactivateInputField() {
    if (isFocused()) UI::Focus(nullptr);
}

void InputField::AddListener(std::function<void(const std::string&)> fn) {
    // An empty std::function would throw when Changed calls it.
    if (fn) listeners_.push_back(std::move(fn));
}

void InputField::SetTextWithoutNotify(const std::string& utf8) {
    std::u32string cps = Clean(utf8);
    if (characterLimit > 0 && static_cast<int>(cps.size()) > characterLimit) cps.resize(characterLimit);
    text = EncodeUtf8(cps);
    caret_ = static_cast<int>(cps.size());
    RefreshLabel();
}

void InputField::SetText(const std::string& utf8) {
    std::string before = text;
    SetTextWithoutNotify(utf8);
    // Compared after filtering and cutting: with a limit of 3 and "abc" held, setting "abcd"
    // notifies nobody.
    if (text != before) Changed(before);
}

void InputField::TypeText(const std::string& utf8) {
    for (char32_t c : DecodeUtf8(utf8)) {
        // Must come before the control test, which would drop it.
        if (c == 0x08) {
            Backspace();
            continue;
        }
        if (IsControl(c)) continue;
        // Decoded afresh for each codepoint, as a handler run by Changed may have replaced the
        // text.
        std::u32string cps = DecodeUtf8(text);
        // Skips rather than stops, so a later backspace still counts: limit 2, "ab" with the caret
        // at its end, typing c, backspace, d gives "ad".
        if (characterLimit > 0 && static_cast<int>(cps.size()) >= characterLimit) continue;
        caret_ = std::clamp(caret_, 0, static_cast<int>(cps.size()));
        cps.insert(cps.begin() + caret_, c);
        std::string before = text;
        text = EncodeUtf8(cps);
        ++caret_;
        Changed(before);
    }
}

void InputField::Backspace() {
    std::u32string cps = DecodeUtf8(text);
    // Direct assignment to text leaves caret_ alone, so it may lie past the end.
    caret_ = std::clamp(caret_, 0, static_cast<int>(cps.size()));
    if (caret_ == 0) return;
    // Caret 2 in "abc" removes index 1, leaving "ac" and caret 1.
    cps.erase(cps.begin() + caret_ - 1);
    std::string before = text;
    text = EncodeUtf8(cps);
    --caret_;
    Changed(before);
}

void InputField::MoveCaret(int delta) {
    int n = static_cast<int>(DecodeUtf8(text).size());
    caret_ = std::clamp(caret_ + delta, 0, n);
    focusTime_ = Time::realTime;  // the caret shows at once after a move
}

// Beyond any practical length, yet small enough that adding caret_ does not overflow int.
void InputField::MoveCaretToEnd() { MoveCaret(1 << 30); }

void InputField::Changed(const std::string&) {
    RefreshLabel();
    focusTime_ = Time::realTime;
    Json v = text;
    // Copies: a handler may change the field's bindings or destroy it.
    std::vector<UIBinding> bindings = onValueChanged;
    std::vector<std::function<void(const std::string&)>> fns = listeners_;
    // Listeners get the text of this change even if an earlier handler sets another.
    std::string now = text;
    for (const UIBinding& b : bindings) b.Invoke(&v);
    for (auto& fn : fns) fn(now);
}

void InputField::RefreshLabel() {
    if (Text* t = textComponent.get())
        if (t->text != text || shown_ != text) {
            t->text = text;
            shown_ = text;
        }
    // Touches the placeholder only when its state must flip.
    if (Text* p = placeholder.get())
        if (p->enabled() != text.empty()) p->SetEnabled(text.empty());
}

bool InputField::caretVisible() const {
    if (!isFocused()) return false;
    double t = Time::realTime - focusTime_;
    // Shown for the first half of each second: 1.3 s gives 0.3, visible; 1.7 s gives 0.7, hidden.
    return std::fmod(t < 0 ? 0 : t, 1.0) < 0.5;
}

Rect InputField::caretRect() const {
    Text* t = textComponent.get();
    if (!t) return {};
    const TextLayout& L = t->Layout();
    Font* f = Font::Get(t->font.name, t->fontStyle == FontStyle::Bold);
    float size = L.fontSize > 0 ? L.fontSize : t->fontSize;
    // Six percent of the font size, at least 2: size 50 gives 3.
    float w = std::max(2.0f, size * 0.06f);
    std::u32string cps = DecodeUtf8(t->text);
    int caret = std::clamp(caret_, 0, static_cast<int>(cps.size()));
    const TextLine* line = nullptr;
    // No break, so a caret on the boundary two lines share goes to the later one.
    for (const TextLine& l : L.lines)
        if (caret >= l.firstSource && caret <= l.endSource) line = &l;
    if (!line && !L.lines.empty()) line = &L.lines.back();
    if (!line) return {};
    float x = line->x;
    // An empty field shows its placeholder in the same box: the caret goes just before its first
    // letter rather than through the middle of a centred hint.
    if (cps.empty())
        if (Text* p = placeholder.get(); p && p->isActiveAndEnabled() && !p->Layout().lines.empty())
            x = std::min(x, p->Layout().lines.front().x - 2 * w);
    // Adds the advances of the line's codepoints before the caret.
    for (int k = line->firstSource; k < caret && k < static_cast<int>(cps.size()); ++k) x += f->Advance(cps[k], size);
    Vec2 box = t->rectTransform() ? t->rectTransform()->size() : Vec2{};
    // Keeps the whole caret inside the box, at 0 if the box is narrower than it.
    x = std::clamp(x, 0.0f, std::max(0.0f, box.x - w));
    float top = line->baseline - f->Ascent(size);
    return {x, top, w, f->LineHeight(size)};
}

}  // namespace orb
