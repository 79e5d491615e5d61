#pragma once
// The real game scene with the menus, the ads glue and the loading screen, driven by taps on buttons
// found by the handler they are bound to (as the scripts' #Type.Method does).
#include <cmath>
#include <optional>
#include <string>

#include "core/GameSceneFixture.h"
#include "menus/AdsHandler.h"
#include "platform/Tween.h"
#include "platform/audio/Audio.h"
#include "platform/services/Ads.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace orb::test {

class MenuScene : public GameScene {
protected:
    void SetUp() override {
        Audio::SetDeviceEnabled(false);
        Ads::Reset();
        AdsHandler::timeStore = 0;
        GameScene::SetUp();
    }
    void TearDown() override {
        GameScene::TearDown();
        Ads::Reset();
        AdsHandler::timeStore = 0;
    }

    // Answers the consent question the first start asks, so that later taps reach the menus.
    void LoadAnswered(bool consent = true) {
        Load();
        if (AdsHandler::Instance && AdsHandler::Instance->consentQuestion &&
            AdsHandler::Instance->consentQuestion->activeInHierarchy())
            AdsHandler::Instance->OnConsentAnswered(consent);
    }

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
        Frames(1, fps_);
        Input::Inject(p, PointerAction::Release);
        Frames(1, fps_);
    }
    // Runs frames until `done` holds; false after `seconds` of frames.
    template <class F>
    bool RunUntil(F done, double seconds = 30) {
        const int n = static_cast<int>(seconds * fps_);
        for (int k = 0; k < n; ++k) {
            if (done()) return true;
            Frames(1, fps_);
        }
        return done();
    }
    // Whole frames until at least `s` seconds have passed (the scheduler's rule).
    void RunFor(double s) { Frames(static_cast<int>(std::ceil(s * fps_ - 1e-6)), fps_); }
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
