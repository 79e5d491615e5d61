#pragma once
// The game scene with the menus, the ads glue and the loading screen, driven by taps on buttons
// found by the handler they are bound to (as the scripts' #Type.Method does).
#include <optional>
#include <string>

#include "platform/Tween.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/GameScene.h"

namespace orb::test {

class MenuScene : public GameScene {
protected:
    std::optional<Vec2> ButtonPoint(const std::string& type, const std::string& method) {
        std::string err;
        return UI::ButtonPoint(type, method, err);
    }
    // A tap on the topmost visible interactable button bound to Type.Method; false when there is none.
    bool Tap(const std::string& type, const std::string& method) {
        std::optional<Vec2> p = ButtonPoint(type, method);
        if (!p) return false;
        TapAt(*p);
        return true;
    }
    // A tap on the middle of the object's rectangle.
    void TapObject(const std::string& id) {
        GameObject* g = ById(id);
        ASSERT_NE(g, nullptr) << id;
        auto* rt = dynamic_cast<RectTransform*>(g->transform());
        ASSERT_NE(rt, nullptr) << id;
        TapAt(rt->GetScreenRect().center());
    }
    void TapAt(Vec2 p) {
        Input::Inject(p, PointerAction::Press);
        Frame();
        Input::Inject(p, PointerAction::Release);
        Frame();
    }
    static GameObject* ById(const std::string& id) { return World::Get().FindBySceneId(id); }
    static std::string TextOf(const std::string& id) {
        GameObject* g = ById(id);
        Text* t = g ? g->GetComponent<Text>() : nullptr;
        return t ? t->text : "<no label " + id + ">";
    }
    static size_t Since(size_t mark, const std::string& kind, const std::string& key = "", const Json& value = nullptr) {
        return CountEvents(kind, key, value, mark);
    }
};

}  // namespace orb::test
