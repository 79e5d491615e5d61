#pragma once
// The on-screen countdown of a solo level or a two-player / computer match. The flows run and stop it
// through `startTime`; at zero it stops play and starts the running mode's end check on its own object.
#include <string>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace orb {

class Text;

class CountdownTimer : public Component {
    ORB_COMPONENT(CountdownTimer)
public:
    // The countdown the flows address: the newest one created takes over.
    static inline Ref<CountdownTimer> i;

    float countdownTime = 0;  // seconds; loaded when the countdown is shown
    Ref<Text> timerText;
    float currentTime = 0;    // seconds left
    bool startTime = false;   // running; false whenever the countdown is shown

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    // "mm:ss" (minutes may grow past two digits); negative times show as zero.
    static std::string Format(float seconds);

private:
    void UpdateTimerDisplay();
};

}  // namespace orb
