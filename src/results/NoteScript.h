#pragma once
// A reward note: pops up, flies into a target transform with a random-pitch sound, and vanishes.
// Lives 0.45 s from the call and ends at the target's origin, invisible.
#include "platform/Component.h"
#include "platform/Reflect.h"

namespace orb {

class NoteScript : public Component {
    ORB_COMPONENT(NoteScript)
public:
    static constexpr float kGrowSeconds = 0.1f;
    static constexpr float kFlySeconds = 0.25f;
    static constexpr float kShrinkSeconds = 0.1f;

    // Returns at once; the flight runs on tweens.
    void Move(Transform* t);
};

}  // namespace orb
