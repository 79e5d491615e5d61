/*
 * Handles an object's active state, its path and the components it owns, telling the World after a
 * change. Activity is cached per object against one version shared by all objects, so a single
 * bump makes every cached answer stale.
 */
#include "platform/GameObject.h"

#include "platform/World.h"

namespace orb {

const TypeInfo& GameObject::StaticType() {
    static const TypeInfo info = [] {
        TypeInfo t;
        t.name = "GameObject";
        return t;
    }();
    return info;
}

bool GameObject::activeInHierarchy() const {
    if (activeCheckedAt_ == activityVersion_) return activeCached_;
    bool active = true;
    for (const GameObject* g = this; g; g = g->transform_->parent_ ? g->transform_->parent_->gameObject_ : nullptr)
        if (!g->activeSelf_) {
            active = false;
            break;
        }
    activeCached_ = active;
    activeCheckedAt_ = activityVersion_;
    return active;
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    // Read before the flag changes. Hiding a child of a hidden parent gives false both times, so
    // the World is not told.
    bool was = activeInHierarchy();
    activeSelf_ = on;
    // Must come before activeInHierarchy is asked again, or it would return the cached answer.
    ActivityChanged();
    if (was != activeInHierarchy()) World::Get().OnActiveChanged(this);
}

std::string GameObject::Path() const {
    std::string p;
    for (const Transform* t = transform_; t; t = t->parent_) p = "/" + t->gameObject_->name + p;
    return p;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.create) return nullptr;
    auto c = type.create();
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

Component* GameObject::GetComponent(const TypeInfo& type) const {
    for (const auto& c : components_)
        if (!c->destroying_ && c->Type().IsA(type)) return c.get();
    return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    // Set before OnComponentAdded, so the component already has its object when the World hears of
    // it.
    c->gameObject_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    World::Get().OnComponentAdded(raw);
}

}  // namespace orb
