/*
 * Turns a parsed script reference into a value and compares such values. Evaluate asks Head for
 * the starting value (a clock, a setting, an object or a component), then lets Step walk the
 * remaining names and indexes one at a time, replacing the current value at each step. The Compare
 * overloads and JsonEquals end in CompareJson, which holds the rules for numbers, strings and
 * mixed kinds. Script mistakes come back as false with an error text, while a null or an absent
 * element on the way becomes a Missing value, which is not an error. Nothing is cached between
 * calls, so each evaluation reads the world, clock and settings as they are then.
 */
#include "platform/script/RefEval.h"

#include <cmath>
#include <cstdio>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ScriptHooks.h"
#include "platform/Settings.h"
#include "platform/Suggest.h"
#include "platform/World.h"

namespace orb::script {
namespace {

// References come out of the field registry as this marker, so a step can continue at the object.
constexpr const char* kRefKey = "@ref";

// A reference is written as slot index and generation, for example "12:3", which FromMarker parses
// back. Both halves are needed to rebuild the ObjectId.
WriteCtx MarkerCtx() {
    WriteCtx c;
    c.ref = [](const GameObject* g) -> Json {
        return Json::object({{kRefKey, std::to_string(g->Id().index) + ":" + std::to_string(g->Id().gen)}});
    };
    return c;
}

// The size test keeps a record that merely has such a key among others from being taken for a
// reference.
bool IsMarker(const Json& j) { return j.is_object() && j.size() == 1 && j.contains(kRefKey) && j[kRefKey].is_string(); }

// Gives nullptr for malformed text, an id that finds no GameObject, and an object already being
// destroyed, so a dying object reads as null in scripts.
GameObject* FromMarker(const Json& j) {
    unsigned idx = 0, gen = 0;
    if (std::sscanf(j[kRefKey].get<std::string>().c_str(), "%u:%u", &idx, &gen) != 2) return nullptr;
    auto* g = dynamic_cast<GameObject*>(Object::Lookup(ObjectId{idx, gen}));
    return g && !g->destroying() ? g : nullptr;
}

// Markers inside arrays and records become paths for printing and comparing.
Json Plain(const Json& j) {
    // A reference whose object is gone becomes null rather than a path.
    if (IsMarker(j)) {
        GameObject* g = FromMarker(j);
        return g ? Json(g->Path()) : Json();
    }
    if (j.is_array() || j.is_object()) {
        // Works on a copy, because the caller's markers must survive for later steps.
        Json out = j;
        for (auto it = out.begin(); it != out.end(); ++it) *it = Plain(*it);
        return out;
    }
    return j;
}

// Only a marker at the top level is resolved here. Markers nested in an array or record stay as
// they are until a step takes them out or Plain turns them into paths. A dead reference yields a
// null Json value, so a script can compare it with null.
Value JsonValue(Json j) {
    Value v;
    if (IsMarker(j)) {
        v.object = FromMarker(j);
        v.state = v.object ? Value::State::Object : Value::State::Json;
        return v;
    }
    v.json = std::move(j);
    return v;
}

Value ObjectValue(GameObject* g, Component* c = nullptr) {
    Value v;
    if (!g || g->destroying()) return v;  // null
    v.state = Value::State::Object;
    v.object = g;
    v.component = c;
    return v;
}

// Stored as a three element array so that the axis names and indexes in Step work on it.
Value Vec(Vec3 p) { return JsonValue(Json::array({p.x, p.y, p.z})); }

// Used only for the suggestions in error messages. ObjectProperty does the real lookup, so a
// property added there has to be added here too.
const std::vector<std::string>& PropertyNames() {
    static const std::vector<std::string> n = {"active", "activeSelf", "name", "tag", "childCount", "parent", "position",
                                               "localPosition", "localEuler", "localScale", "text", "fillAmount",
                                               "interactable", "focused", "layer"};
    return n;
}

bool HookProperty(const std::string& name) {
    return name == "text" || name == "fillAmount" || name == "interactable" || name == "focused";
}

// Leaves out untouched when it returns false. The step functions depend on that, since they pass
// their current value as out and go on to other lookups after a failure. The parent of a root
// object is a null value, not a failure.
bool ObjectProperty(GameObject* g, const std::string& name, Value& out) {
    Transform* t = g->transform();
    if (name == "active") out = JsonValue(g->activeInHierarchy());
    else if (name == "activeSelf") out = JsonValue(g->activeSelf());
    else if (name == "name") out = JsonValue(g->name);
    else if (name == "tag") out = JsonValue(g->tag);
    else if (name == "layer") out = JsonValue(g->layer);
    else if (name == "childCount") out = JsonValue(t->childCount());
    else if (name == "parent") out = ObjectValue(t->parent() ? t->parent()->gameObject() : nullptr);
    else if (name == "position") out = Vec(t->position());
    else if (name == "localPosition") out = Vec(t->localPosition());
    else if (name == "localEuler") out = Vec(t->localEulerAngles());
    else if (name == "localScale") out = Vec(t->localScale());
    else if (HookProperty(name) && ScriptHooks::property) {
        auto p = ScriptHooks::property(g, name);
        // An empty answer means this object lacks the property, so the caller may still find a
        // component field of the same name.
        if (!p) return false;
        out = JsonValue(*p);
    } else return false;
    return true;
}

std::vector<std::string> FieldNames(const TypeInfo& t) {
    std::vector<std::string> n;
    for (const FieldInfo* f : t.AllFields()) n.push_back(f->name);
    return n;
}

// Always true, so callers can return it directly. The marker context is what lets a reference
// field be stepped through as an object.
bool ReadField(const Component* c, const FieldInfo& f, Value& out) {
    WriteCtx ctx = MarkerCtx();
    out = JsonValue(f.write(c, ctx));
    return true;
}

// Lookup order is object property, then component type, then a field on the first component that
// has one. A property therefore hides a field of the same name; naming the component first reaches
// the field. A registered type that this object does not carry falls through to the field search.
bool StepObject(Value& cur, const std::string& name, std::string& err) {
    GameObject* g = cur.object;
    if (ObjectProperty(g, name, cur)) return true;
    if (const TypeInfo* t = TypeRegistry::Find(name)) {
        if (Component* c = g->GetComponent(*t)) {
            cur = ObjectValue(g, c);
            return true;
        }
    }
    std::vector<std::string> known = PropertyNames();
    for (const auto& c : g->components()) {
        if (const FieldInfo* f = c->Type().FindField(name)) return ReadField(c.get(), *f, cur);
        for (auto& n : FieldNames(c->Type())) known.push_back(n);
    }
    err = "object " + g->Path() + " has no property, component or field \"" + name + "\"" + DidYouMean(name, known);
    if (HookProperty(name) && !ScriptHooks::property) err += " (." + name + " comes from the UI module, which is not running)";
    return false;
}

// Here the component's own fields come first, the reverse of StepObject, then its enabled flag,
// then the properties of the object it sits on.
bool StepComponent(Value& cur, const std::string& name, std::string& err) {
    Component* c = cur.component;
    if (const FieldInfo* f = c->Type().FindField(name)) return ReadField(c, *f, cur);
    if (name == "enabled") { cur = JsonValue(c->enabled()); return true; }
    GameObject* g = c->gameObject();
    if (ObjectProperty(g, name, cur)) return true;
    std::vector<std::string> known = FieldNames(c->Type());
    known.push_back("enabled");
    for (auto& n : PropertyNames()) known.push_back(n);
    err = c->Type().name + " has no field \"" + name + "\"" + DidYouMean(name, known);
    return false;
}

int AxisIndex(const std::string& n) {
    if (n == "x" || n == "r") return 0;
    if (n == "y" || n == "g") return 1;
    if (n == "z" || n == "b") return 2;
    if (n == "w" || n == "a") return 3;
    return -1;
}

// An empty name marks an index step, so index 2 prints as [2] and a named step as .name.
std::string StepText(const RefStep& s) { return s.name.empty() ? "[" + std::to_string(s.index) + "]" : "." + s.name; }

// One step from `cur`. False with err for a script mistake; a null on the way makes `cur` Missing.
bool Step(Value& cur, const RefStep& s, const std::string& before, std::string& err) {
    // Returns true because a missing value is a valid result, not a script error. The reason is
    // kept in why for Describe.
    auto missing = [&](const std::string& why) {
        cur = Value{};
        cur.state = Value::State::Missing;
        cur.why = why;
        return true;
    };
    if (cur.state == Value::State::Object) {
        if (s.name.empty()) { err = "cannot index an object with " + StepText(s) + " (" + before + " is " + cur.object->Path() + ")"; return false; }
        return cur.component ? StepComponent(cur, s.name, err) : StepObject(cur, s.name, err);
    }
    const Json& j = cur.json;
    // Covers unset settings as well, since their json is still null: any step into one gives
    // Missing.
    if (j.is_null()) return missing(before + " is null");
    if (j.is_array()) {
        if (s.name.empty()) {
            if (s.index >= static_cast<int64_t>(j.size()))
                return missing(before + " has " + std::to_string(j.size()) + " elements, no " + StepText(s));
            // j refers into cur, so the element is copied out before cur is replaced.
            Json e = j[static_cast<size_t>(s.index)];
            cur = JsonValue(std::move(e));
            return true;
        }
        if (s.name == "count") { cur = JsonValue(j.size()); return true; }
        int axis = AxisIndex(s.name);
        // Any array of two to four elements answers to axis names. With [5, 7], .y gives 7 and .z
        // is Missing; a five element array rejects both as a script mistake.
        if (axis >= 0 && j.size() >= 2 && j.size() <= 4) {
            if (axis >= static_cast<int>(j.size())) return missing(before + " has no " + StepText(s));
            Json e = j[static_cast<size_t>(axis)];
            cur = JsonValue(std::move(e));
            return true;
        }
        err = before + " is an array; use [index], .count or an axis, not " + StepText(s);
        return false;
    }
    if (j.is_object()) {
        // Unlike an index past the end of an array, an unknown key is an error, so misspelt names
        // are reported.
        if (s.name.empty() || !j.contains(s.name)) {
            std::vector<std::string> keys;
            for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
            err = before + " has no field \"" + (s.name.empty() ? StepText(s) : s.name) + "\"" + DidYouMean(s.name, keys);
            return false;
        }
        Json e = j[s.name];
        cur = JsonValue(std::move(e));
        return true;
    }
    err = "cannot step into " + before + " (" + JsonTypeName(j) + ") with " + StepText(s);
    return false;
}

bool Head(const ValueRef& ref, const MarkClock& mark, Value& out, std::string& err) {
    out = Value{};
    switch (ref.kind) {
        case ValueRef::Kind::Time: out.json = Time::time; return true;
        case ValueRef::Kind::Frame: out.json = Time::frameCount; return true;
        case ValueRef::Kind::Since: out.json = Time::time - mark.time; return true;
        case ValueRef::Kind::FramesSince: out.json = Time::frameCount - mark.frame; return true;
        case ValueRef::Kind::Setting:
            // Settings are matched by exact key. One that is not stored becomes Unset rather than
            // null, so that Compare can give it a default.
            for (const auto& e : Settings::All()) {
                if (e.key != ref.head) continue;
                if (e.type == "int") out.json = e.i;
                else if (e.type == "float") out.json = e.f;
                else out.json = e.s;
                return true;
            }
            out.state = Value::State::Unset;
            return true;
        case ValueRef::Kind::Path:
            out = ObjectValue(World::Get().FindByPath(ref.head));
            return true;
        // A type name stands for its single live instance, derived types included. With no
        // instance the value stays null; with several the reference is ambiguous and fails.
        case ValueRef::Kind::Type: {
            const TypeInfo* t = TypeRegistry::Find(ref.head);
            if (!t) {
                std::vector<std::string> names;
                for (const auto& [n, _] : TypeRegistry::All()) names.push_back(n);
                err = "unknown component type \"" + ref.head + "\"" + DidYouMean(ref.head, names);
                return false;
            }
            Component* found = nullptr;
            int count = 0;
            // The loop runs on after the second match so that the error can give the full count.
            for (Component* c : World::Get().components()) {
                if (!c->Type().IsA(*t) || c->gameObject()->destroying()) continue;
                if (!found) found = c;
                ++count;
            }
            if (count > 1) {
                err = std::to_string(count) + " live " + ref.head + " components; name one with path:/...";
                return false;
            }
            if (found) out = ObjectValue(found->gameObject(), found);
            return true;
        }
    }
    return true;
}

double Num(const Json& j) { return j.get<double>(); }

bool Order(int cmp, Op op) {
    switch (op) {
        case Op::Eq: return cmp == 0;
        case Op::Ne: return cmp != 0;
        case Op::Lt: return cmp < 0;
        case Op::Le: return cmp <= 0;
        case Op::Gt: return cmp > 0;
        case Op::Ge: return cmp >= 0;
    }
    return false;
}

// Kinds must match for an order to exist. Across kinds only Ne is true; equal bools or nulls
// satisfy Eq but not Le or Ge. Arrays and records count as equal to nothing, even to a copy of
// themselves.
bool CompareJson(const Json& a, Op op, const Json& lit) {
    if (a.is_number() && lit.is_number()) {
        // Values within the allowance compare as equal for every operator.
        constexpr double kTolerance = 0.001;
        const double d = Num(a) - Num(lit);
        // For example 1.0005 against 1 counts as 0, so Eq, Le and Ge hold while Lt and Gt do not;
        // 1.002 against 1 is greater.
        return Order(d < -kTolerance ? -1 : (d > kTolerance ? 1 : 0), op);
    }
    if (a.is_string() && lit.is_string()) {
        int c = a.get<std::string>().compare(lit.get<std::string>());
        return Order(c < 0 ? -1 : (c > 0 ? 1 : 0), op);
    }
    bool sameKind = (a.is_boolean() && lit.is_boolean()) || (a.is_null() && lit.is_null());
    if (op == Op::Eq) return sameKind && a == lit;
    if (op == Op::Ne) return !(sameKind && a == lit);
    return false;  // no order between different kinds, bools or nulls
}

}  // namespace

std::string Value::Describe() const {
    switch (state) {
        case State::Object: return "object " + object->Path();
        case State::Unset: return "unset";
        case State::Missing: return "nothing (" + why + ")";
        case State::Json: break;
    }
    if (json.is_number_float()) return FormatNumber(json.get<double>());
    // The replace handler substitutes invalid UTF-8 instead of throwing, so describing a value
    // with odd bytes still gives text.
    return Plain(json).dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool Evaluate(const ValueRef& ref, Value& out, std::string& err, const MarkClock& mark) {
    if (!Head(ref, mark, out, err)) return false;
    // No instance (or no object at the path): every step after it reads as null too.
    const bool objectHead = ref.kind == ValueRef::Kind::Type || ref.kind == ValueRef::Kind::Path;
    // The value stays null instead of turning Missing, so a test against null succeeds even with
    // steps after the head. A null met later in the chain becomes Missing once another step
    // follows it.
    if (objectHead && out.state == Value::State::Json && out.json.is_null()) return true;
    std::string so_far = ref.kind == ValueRef::Kind::Path ? "path:" + ref.head : ref.head;
    for (const RefStep& s : ref.steps) {
        if (out.state == Value::State::Missing) return true;
        if (!Step(out, s, so_far, err)) return false;
        so_far += StepText(s);
    }
    return true;
}

bool Compare(const Value& v, Op op, const Json& lit) {
    switch (v.state) {
        // False for every operator, Ne included: a value that could not be reached satisfies no
        // condition.
        case Value::State::Missing: return false;
        case Value::State::Unset: {
            // The literal's kind picks the default, so an unset setting compared as less than 5 is
            // tested as 0 < 5 and holds.
            Json def = lit.is_number() ? Json(0) : lit.is_string() ? Json("") : lit.is_boolean() ? Json(false) : Json();
            return CompareJson(def, op, lit);
        }
        case Value::State::Object:
            // Objects compare by path, so two different objects that share a path count as equal.
            if (lit.is_string()) return CompareJson(Json(v.object->Path()), op, lit);
            return CompareJson(Json("object"), op, lit);  // never equal to null, a number or a bool
        case Value::State::Json: return CompareJson(Plain(v.json), op, lit);
    }
    return false;
}

// Unset has no literal form of its own because its default depends on the other side, so it is
// refused here and handled by the caller.
bool AsLiteral(const Value& v, Json& out) {
    switch (v.state) {
        case Value::State::Object: out = v.object->Path(); return true;
        case Value::State::Json: out = Plain(v.json); return true;
        case Value::State::Unset:
        case Value::State::Missing: return false;
    }
    return false;
}

bool Compare(const Value& v, Op op, const Value& rhs) {
    Json lit;
    if (AsLiteral(rhs, lit)) return Compare(v, op, lit);
    // Leaves only a Missing right side, which fails every operator just as a Missing left side
    // does.
    if (rhs.state != Value::State::Unset) return false;
    // An unset setting on the right: the left side's kind gives its default, as on the left.
    static constexpr Op kFlipped[] = {Op::Eq, Op::Ne, Op::Gt, Op::Ge, Op::Lt, Op::Le};
    Json left;
    // Two unset settings count as equal, so only the operators that accept equality hold. A
    // Missing left side gives false.
    if (!AsLiteral(v, left)) return v.state == Value::State::Unset && (op == Op::Eq || op == Op::Le || op == Op::Ge);
    // The sides are swapped to reuse the default logic, so the operator is mirrored: 5 > unset
    // becomes unset < 5, then 0 < 5. The table is indexed by the numeric value of Op and must
    // follow the order of that enum.
    return Compare(rhs, kFlipped[static_cast<int>(op)], left);
}

// Shares the rules of Eq, including the allowance for numbers, but does not turn reference markers
// into paths first.
bool JsonEquals(const Json& a, const Json& literal) { return CompareJson(a, Op::Eq, literal); }

}  // namespace orb::script
