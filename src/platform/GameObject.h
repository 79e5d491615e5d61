#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Transform.h"

namespace orb {

class GameObject : public Object {
public:
    std::string name;
    std::string tag;
    int layer = 0;
    // Id from the scene file, if any (for references and snapshots); unique within a load.
    std::string sceneId;

    Transform* transform() const { return transform_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);
    bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }
    bool destroying() const { return destroying_; }
    // "/Root/Child/Grandchild"
    std::string Path() const;

    template <class T>
    T* AddComponent() {
        auto c = std::make_unique<T>();
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponent(const TypeInfo& type);
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->destroying_)
                if (auto* t = ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    Component* GetComponent(const TypeInfo& type) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool CompareTag(const std::string& t) const { return tag == t; }

    static const TypeInfo& StaticType();  // stands for "object" in references

private:
    friend class World;
    friend class Transform;
    GameObject() = default;
    void Attach(std::unique_ptr<Component> c);

    Transform* transform_ = nullptr;  // components_[0]
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool dontDestroyOnLoad_ = false;
    bool destroying_ = false;
    uint64_t order_ = 0;
    // Bumped whenever the object stops being active in the hierarchy: sequences started on it
    // compare it to end for good even if the object is shown again before they wake.
    uint32_t deactivations_ = 0;
    // activeInHierarchy() as last worked out, valid while no object anywhere has been shown, hidden or
    // reparented since (activityVersion_ counts those changes).
    mutable uint64_t activeCheckedAt_ = 0;
    mutable bool activeCached_ = false;
    inline static uint64_t activityVersion_ = 1;
    static void ActivityChanged() { ++activityVersion_; }

public:
    uint32_t deactivations() const { return deactivations_; }
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (int k = 0; k < transform_->childCount(); ++k)
        if (T* t = transform_->GetChild(k)->gameObject()->template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (const auto& c : components_)
        if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
    for (int k = 0; k < transform_->childCount(); ++k) {
        auto sub = transform_->GetChild(k)->gameObject()->template GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

}  // namespace orb
