/*
 * Connects a component to its object, the World and the Scheduler: a change of enabled is reported
 * to the World, and sequences are started on the object rather than the component.
 */
#include "platform/Component.h"

#include "platform/GameObject.h"
#include "platform/Sequence.h"
#include "platform/World.h"

namespace orb {

const TypeInfo& Component::StaticType() {
    static const TypeInfo info = MakeTypeInfo<Component>("Component", nullptr);
    return info;
}

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

void Component::SetEnabled(bool on) {
    // Setting the same value again ends here, so the World hears only of real changes.
    if (enabled_ == on) return;
    enabled_ = on;
    World::Get().OnEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::StartCoroutine(Sequence seq) {
    // A hidden object cannot start sequences, as in mainstream engines.
    if (!gameObject_ || !gameObject_->activeInHierarchy() || gameObject_->destroying()) return;
    Scheduler::Start(std::move(seq), gameObject_);
}

}  // namespace orb
