// The match settings screen's handlers: the magnet, turn-time and difficulty buttons, the name
// fields, OK (or Enter) and the refusal of an OK with a name missing.
#include <cmath>

#include "core/GameManager.h"
#include "core/MatchSettings.h"
#include "menus/PlayerName.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

namespace orb {

namespace {
void Click() {
    if (GameManager::i) GameManager::i->PlayClick();
}

constexpr float kShakeSeconds = 0.4f;
constexpr float kShakeWidth = 14;   // canvas units, the first swing
constexpr float kShakeSwings = 4;   // back-and-forth swings in kShakeSeconds
constexpr float kFlushSeconds = 0.8f;
const Color kRefusedTint{0.85f, 0.25f, 0.25f, 1};

}  // namespace

void MatchSettings::Start() {
    matchTime = 300;
    canChangeSetting = true;
    GameManager* gm = GameManager::i.get();
    if (!gm) return;
    if (gm->Home) gm->Home->SetActive(true);
    if (gm->modes == GameManager::Mode::AI) {
        firstName = "YOUR";
        secondName = "AI";
        for (const auto& g : turnOff)
            if (g) g->SetActive(false);
        for (const auto& g : turnOn)
            if (g) g->SetActive(true);
    }
}

// Points the player at the field that blocked OK: focus, a fading side-to-side shake and a red
// tint that drains away. Field 0 is the first name; another value picks the second field but also
// indexes rest_, so callers pass 0 or 1.
void MatchSettings::RefuseOK(int field) {
    Click();
    InputField* blank = (field == 0 ? inputField1 : inputField2).get();
    auto* rt = blank ? ComponentCast<RectTransform>(blank->transform()) : nullptr;
    if (!rt) return;
    blank->ActivateInputField();
    GameObject* g = blank->gameObject();
    Image* image = g->GetComponent<Image>();
    FieldRest& rest = rest_[field];
    // The resting place and colour are read on the first refusal only. A later refusal may come
    // mid-shake, when the live values are displaced and tinted.
    if (!rest.kept) rest = {rt->anchoredPosition(), image ? image->color : Color{}, true};
    // Stops the shake and tint of an earlier refusal, which would otherwise write the same values
    // as the new ones; the position is then put back because a killed shake stops wherever it was.
    Tweens::Kill(g);
    rt->SetAnchoredPosition(rest.position);
    const Vec2 at = rest.position;
    Ref<RectTransform> rect(rt);
    Tweens::Float(
        g, [] { return 0.0f; },
        [rect, at](float t) {
            if (!rect) return;
            // The factor (1 - t) shrinks the swing to nothing. At t = 1/16 the sine peaks and the
            // offset is 14 * 15/16, about 13.1; at t = 1 it is 0, so the field ends at rest.
            const float swing = kShakeWidth * (1 - t) * std::sin(t * kShakeSwings * 2 * 3.14159265f);
            rect->SetAnchoredPosition({at.x + swing, at.y});
        },
        1.0f, kShakeSeconds);
    if (!image) return;
    Ref<Image> img(image);
    const Color to = rest.color;
    image->color = kRefusedTint;
    // Ease-in keeps the red visible at first: halfway through, at 0.4 s, t is only 0.25, so three
    // quarters of the tint remains as the shake ends.
    Tweens::Float(
        g, [] { return 0.0f; },
        [img, to](float t) {
            if (img)
                img->color = {Lerp(kRefusedTint.r, to.r, t), Lerp(kRefusedTint.g, to.g, t), Lerp(kRefusedTint.b, to.b, t),
                              Lerp(kRefusedTint.a, to.a, t)};
        },
        1.0f, kFlushSeconds)
        .SetEase(Ease::InQuad);
}

void MatchSettings::Update() {
    if (Input::GetKeyDown(Key::Enter)) OnOKButtonClicked();
}

// Shrinks the whole group to normal size and enlarges the chosen button; an index outside the
// group leaves none enlarged.
void MatchSettings::Highlight(const std::vector<Ref<GameObject>>& group, int index) {
    // Not killed first: the tween to 1.3, started last, is the one that shows on the chosen button.
    for (const auto& g : group)
        if (g) Tweens::Scale(g->transform(), Vec3{1, 1, 1}, 0.2f);
    if (index >= 0 && index < static_cast<int>(group.size()) && group[index])
        Tweens::Scale(group[index]->transform(), Vec3{1.3f, 1.3f, 1.3f}, 0.2f);
}

void MatchSettings::OnNumberOfMagnetsClicked(int index) {
    if (!canChangeSetting) return;
    if (index != selectedButton1) {
        Click();
        selectedButton1 = index;
        Highlight(magnetButtons, index);
    }
    // Set even when the same button is tapped again, since the check above spares only the click
    // and the animation. Index 0 gives 1.75, 1 gives 1.25 and any other 1.0.
    distance = index == 0 ? 1.75f : index == 1 ? 1.25f : 1.0f;
}

void MatchSettings::SetMagnets(int count) {
    if (canChangeSetting) noOfMagnets = count;
}

void MatchSettings::OnTimeForTurnClicked(int index) {
    if (!canChangeSetting || index == selectedButton2) return;
    Click();
    selectedButton2 = index;
    Highlight(timeButtons, index);
}

void MatchSettings::SetTime(float t) {
    if (canChangeSetting) timeForTurn = t;
}

// isPro itself tells which button is chosen, so tapping the current difficulty does nothing; the
// index only selects the button to enlarge.
void MatchSettings::OnNoobClicked(int index) {
    if (!canChangeSetting || !isPro) return;
    Click();
    isPro = false;
    Highlight(difficultyButton, index);
}

void MatchSettings::OnProClicked(int index) {
    if (!canChangeSetting || isPro) return;
    Click();
    isPro = true;
    Highlight(difficultyButton, index);
}

// Records that the field was edited as well as the cleaned name. OK demands both in two-player
// mode, so a name that was never typed does not pass.
void MatchSettings::OnValueChange1() {
    if (!canChangeSetting) return;
    isFirstName = true;
    if (inputField1) firstName = CleanPlayerName(inputField1->text);
}

void MatchSettings::OnValueChange2() {
    if (!canChangeSetting) return;
    isSecondName = true;
    if (inputField2) secondName = CleanPlayerName(inputField2->text);
}

// Two-player mode needs both names, and when both are missing the first field is refused. AI mode
// skips the check, and in other modes OK does nothing.
void MatchSettings::OnOKButtonClicked() {
    if (!canChangeSetting) return;
    GameManager* gm = GameManager::i.get();
    if (!gm) return;
    if (gm->modes == GameManager::Mode::OfflineTwoPlayer) {
        const bool blank1 = !isFirstName || IsBlankPlayerName(firstName);
        const bool blank2 = !isSecondName || IsBlankPlayerName(secondName);
        if (blank1 || blank2) {
            RefuseOK(blank1 ? 0 : 1);
            return;
        }
    } else if (gm->modes != GameManager::Mode::AI) {
        return;
    }
    if (gm->Home) gm->Home->SetActive(false);
    gm->PlayClick();
    // Cleared before the shrink starts, so a second tap or Enter during its 0.25 s cannot create
    // another loading screen; it also freezes the settings handlers.
    canChangeSetting = false;
    Ref<GameManager> manager(gm);
    Tweens::Scale(transform(), Vec3{0, 0, 0}, 0.25f).SetEase(Ease::InBack).OnComplete([manager] {
        if (manager && !manager->Ad.empty()) World::Get().Instantiate(manager->Ad);
    });
}

}  // namespace orb
