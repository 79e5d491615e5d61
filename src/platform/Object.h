#pragma once
// Identity of every engine object (game objects and components) and handles that
// never dangle: a Ref to a destroyed object reads as null.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace orb {

struct ObjectId {
    uint32_t index = 0;  // 0 is the null id
    uint32_t gen = 0;
    constexpr bool operator==(const ObjectId&) const = default;
    explicit constexpr operator bool() const { return index != 0; }
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ObjectId Id() const { return id_; }
    // Resolves an id to a live object, or null once the object is gone.
    static Object* Lookup(ObjectId id);

private:
    ObjectId id_;
};

// A weak, generation-checked handle. Cheap to copy; holds no ownership.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : id_(p ? static_cast<const Object*>(p)->Id() : ObjectId{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : id_(o.Id()) {}

    T* get() const { return id_ ? static_cast<T*>(Object::Lookup(id_)) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    ObjectId Id() const { return id_; }
    // Non-members, one per argument shape: members plus the implicit T* conversion make
    // C++20's reversed candidates ambiguous.
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, T* p) { return a.get() == p; }
    friend bool operator==(const Ref& a, const T* p) { return a.get() == p; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    ObjectId id_;
};

}  // namespace orb
