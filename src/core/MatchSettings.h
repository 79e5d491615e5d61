#pragma once
// The match settings screen and the only store of a two-player or computer match's set-up.
// Rebuilt with its defaults on every reload, so every match is set up afresh. The set-up is declared
// and reflected here; the screen's handlers are in src/menus/MatchSettings_Screen.cpp.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace orb {

class InputField;

class MatchSettings : public Component {
    ORB_COMPONENT(MatchSettings)
public:
    std::vector<Ref<GameObject>> magnetButtons;
    std::vector<Ref<GameObject>> timeButtons;
    std::vector<Ref<GameObject>> difficultyButton;
    static inline Ref<MatchSettings> i;
    int selectedButton1 = 0;
    int selectedButton2 = 0;
    std::string firstName;
    std::string secondName;
    bool isFirstName = false;
    bool isSecondName = false;
    Ref<InputField> inputField1;
    Ref<InputField> inputField2;
    bool canChangeSetting = true;
    std::vector<Ref<GameObject>> turnOff;
    std::vector<Ref<GameObject>> turnOn;
    bool isPro = false;
    static constexpr int kDefaultMagnets = 6;
    int noOfMagnets = kDefaultMagnets;  // both players together
    float timeForTurn = 10;   // seconds
    float distance = 1;       // world units
    float strength = 10;
    float matchTime = 300;    // seconds

    void Awake() override;
    void Start() override;
    // Enter on this screen is its OK.
    void Update() override;

    void OnNumberOfMagnetsClicked(int index);
    void SetMagnets(int count);
    void OnTimeForTurnClicked(int index);
    void SetTime(float t);
    void OnNoobClicked(int index);
    void OnProClicked(int index);
    void OnValueChange1();
    void OnValueChange2();
    void OnOKButtonClicked();

private:
    // A refused OK shows which name is missing: that field takes the focus, flushes red and shakes.
    void RefuseOK(int field);  // 0 or 1
    void Highlight(const std::vector<Ref<GameObject>>& group, int index);

    // Where each name field rests and how it looks there, taken at the first refusal, so that a
    // refusal during the last one's shake starts from the rest and not from a swing.
    struct FieldRest {
        Vec2 position;  // anchored position, canvas units
        Color color;
        bool kept = false;
    };
    FieldRest rest_[2];
};

}  // namespace orb
