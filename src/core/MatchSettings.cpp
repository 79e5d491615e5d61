/*
 * Makes the match set-up reachable in two ways: by name, through the reflected fields and methods,
 * and from code, through the shared reference claimed in Awake.
 */
#include "core/MatchSettings.h"

#include "platform/GameObject.h"
#include "platform/ui/InputField.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(MatchSettings, Component)

void MatchSettings::Reflect(TypeBuilder<MatchSettings>& t) {
    using M = MatchSettings;
    t.Field("magnetButtons", &M::magnetButtons)
        .Field("timeButtons", &M::timeButtons)
        .Field("difficultyButton", &M::difficultyButton)
        .Field("selectedButton1", &M::selectedButton1)
        .Field("selectedButton2", &M::selectedButton2)
        .Field("firstName", &M::firstName)
        .Field("secondName", &M::secondName)
        .Field("isFirstName", &M::isFirstName)
        .Field("isSecondName", &M::isSecondName)
        .Field("inputField1", &M::inputField1)
        .Field("inputField2", &M::inputField2)
        .Field("canChangeSetting", &M::canChangeSetting)
        .Field("turnOff", &M::turnOff)
        .Field("turnOn", &M::turnOn)
        .Field("isPro", &M::isPro)
        .Field("noOfMagnets", &M::noOfMagnets)
        .Field("timeForTurn", &M::timeForTurn)
        .Field("distance", &M::distance)
        .Field("strength", &M::strength)
        .Field("matchTime", &M::matchTime);
    // CheckScene looks for the string SetMagnets in button bindings to find the largest match on
    // offer; under another name those buttons would no longer raise the tray size it demands.
    t.Method("OnNumberOfMagnetsClicked", &M::OnNumberOfMagnetsClicked)
        .Method("SetMagnets", &M::SetMagnets)
        .Method("OnTimeForTurnClicked", &M::OnTimeForTurnClicked)
        .Method("SetTime", &M::SetTime)
        .Method("OnNoobClicked", &M::OnNoobClicked)
        .Method("OnProClicked", &M::OnProClicked)
        .Method("OnValueChange1", &M::OnValueChange1)
        .Method("OnValueChange2", &M::OnValueChange2)
        .Method("OnOKButtonClicked", &M::OnOKButtonClicked);
}

// The first instance to wake is kept while the reference still tests as set. Until then it is
// empty, which is why PlaceMagnet and MoveBack test it before reading distance.
void MatchSettings::Awake() {
    if (!i) i = this;
}

}  // namespace orb
