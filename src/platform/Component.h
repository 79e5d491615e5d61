#pragma once
// Components: behaviour attached to a game object, with the lifecycle a mainstream engine gives.
//
// Call order (all on the main thread):
//   Awake      once, when the object is first active in the hierarchy (also for a disabled component)
//   OnEnable   each time the component becomes enabled while its object is active in the hierarchy
//   Start      once, before the component's first Update (pending Starts run at the start of each frame
//              and before each physics step, in creation order)
//   FixedUpdate every physics step, then the physics step itself, then collision callbacks
//   Update     every frame
//   OnDisable  each time it stops being enabled-and-active (hiding, disabling, destruction)
//   OnDestroy  when the destruction takes effect at the end of the frame
// Among components the order is creation order: scene-file order, depth first, then instantiation order.
#include <type_traits>
#include <vector>

#include "platform/Coroutine.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace orb {

class GameObject;
class Transform;
class Sequence;
struct Collision;

class Component : public Object {
public:
    static const TypeInfo& StaticType();
    virtual const TypeInfo& Type() const { return StaticType(); }
    static void Reflect(TypeBuilder<Component>&) {}

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    // Destroyed this frame: lookups skip it already; it goes at the end of the frame.
    bool destroying() const { return destroying_; }

    // Starts a timed sequence owned by this component's object: it runs at once up to its first wait.
    // Hiding or destroying the object stops it for good at its next wait.
    void StartCoroutine(Sequence seq);

    template <class T>
    T* GetComponent() const;

    // Lifecycle hooks
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnDestroy() {}
    // True for components that take part in FixedUpdate; lets the loop skip the rest cheaply.
    virtual bool WantsFixedUpdate() const { return false; }

protected:
    Component() = default;

private:
    friend class World;
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroying_ = false;
    uint64_t order_ = 0;
};

// The component as a T, or null: dynamic_cast's answer, read off the registry when T has its own
// entry (a pointer walk up the bases instead of the C++ runtime's name comparisons).
template <class T>
concept HasOwnTypeEntry = requires { typename T::OrbSelf; } && std::is_same_v<typename T::OrbSelf, std::remove_cv_t<T>>;

template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<std::remove_cv_t<T>, Component>) return c;
    else if constexpr (HasOwnTypeEntry<T>) return c && c->Type().IsA(T::StaticType()) ? static_cast<T*>(c) : nullptr;
    else return dynamic_cast<T*>(c);
}
template <class T>
const T* ComponentCast(const Component* c) {
    return ComponentCast<const T>(const_cast<Component*>(c));
}

}  // namespace orb
