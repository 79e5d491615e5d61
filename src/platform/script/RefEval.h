#pragma once
// Reads the value a script reference names, from the live world, and compares it to a literal.
//
// `Type.field` starts at the only live instance of that component type (active or not); `path:/A/B`
// at the object with that path. Steps then go through registered fields (as the field registry writes
// them), arrays (`[i]`, `.count`, `.x .y .z .w`, `.r .g .b .a`) and references: a reference continues at
// the object it names. At an object, a step is a property (.active, .name, .position, ...) first, then
// a component type on it, then a field of its components in order; at a component, its own fields come
// first, then `.enabled`, then its object's properties.
#include <string>

#include "platform/Reflect.h"
#include "platform/script/Script.h"

namespace orb {
class GameObject;
class Component;
}  // namespace orb

namespace orb::script {

struct Value {
    enum class State {
        Json,     // json holds the value
        Object,   // a reference to a live object (object non-null)
        Unset,    // setting:KEY that is not stored; equals 0, 0.0, "", false and null
        Missing,  // the reference could not be followed this time (null on the way, index out of range)
    };
    State state = State::Json;
    Json json;
    GameObject* object = nullptr;
    Component* component = nullptr;  // when the reference named a component
    std::string why;                 // Missing

    std::string Describe() const;  // for "got ..." messages
};

// Where `since` and `frames-since` count from: the last `mark`, or the run's start before any.
struct MarkClock {
    double time = 0;  // game seconds
    int64_t frame = 0;
};

// False with `err` for a reference the script got wrong (unknown type or field, several instances).
// A type with no live instance, or a path with no object, reads as null however many steps follow.
bool Evaluate(const ValueRef& ref, Value& out, std::string& err, const MarkClock& mark = {});
// Numbers are equal within 0.001, and ordered with the same allowance: `<=` holds up to 0.001
// above, `<` needs more than 0.001 below, so each operator is the negation of its opposite.
bool Compare(const Value& v, Op op, const Json& literal);
// Both sides read from the game: an object compares as its path, an unset setting as the default
// of the other side's kind, and nothing (on either side) passes no comparison.
bool Compare(const Value& v, Op op, const Value& rhs);
// The value as a literal to compare or match with (objects as their path); false for nothing or an
// unset setting.
bool AsLiteral(const Value& v, Json& out);
// Event fields match `key=value` as `==` does.
bool JsonEquals(const Json& a, const Json& literal);

}  // namespace orb::script
