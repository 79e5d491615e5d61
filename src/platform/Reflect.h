#pragma once
// The one registry of component types, their fields and their bindable methods.
// The scene loader, the snapshot, instantiation and --validate all read these lists;
// a field is named in exactly one place: the type's Reflect().
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace orb {

using Json = nlohmann::ordered_json;
class Component;
class GameObject;
struct TypeInfo;

// Reading scene data: collects errors that name the file and JSON path instead of throwing.
struct ReadCtx {
    std::string file;
    std::vector<std::string> path;
    std::vector<std::string>* errors = nullptr;
    // Resolves a reference value from the file (an object id or "/Root/Child" path) to an object.
    // Set by whoever loads; null when references are not allowed.
    std::function<GameObject*(const std::string& ref)> resolve;
    // References are bound after every object exists.
    std::vector<std::function<void()>>* fixups = nullptr;
    // The object whose node is being read; a reference "." is that object, so a template can point
    // at each copy's own components.
    GameObject* self = nullptr;

    std::string Path() const;
    void Error(const std::string& msg);
    struct Scope {
        ReadCtx& c;
        Scope(ReadCtx& ctx, std::string seg) : c(ctx) { c.path.push_back(std::move(seg)); }
        ~Scope() { c.path.pop_back(); }
    };
};

struct WriteCtx {
    // How a reference is written: by default the object's path in the hierarchy.
    std::function<Json(const GameObject*)> ref;
};

std::string JsonTypeName(const Json& j);
Json RefOut(WriteCtx& c, const GameObject* g);
GameObject* ObjectOf(Component* c);
Component* FindComponent(GameObject* g, const TypeInfo& t);

// Codec<T>: how one field type reads from and writes to JSON.
template <class T, class = void>
struct Codec;

template <>
struct Codec<bool> {
    static void Read(const Json& j, bool& v, ReadCtx& c) {
        if (j.is_boolean()) v = j.get<bool>();
        else if (j.is_number_integer() && (j == 0 || j == 1)) v = j.get<int>() != 0;
        else c.Error("expected boolean, got " + JsonTypeName(j));
    }
    static Json Write(const bool& v, WriteCtx&) { return v; }
    static const char* Name() { return "bool"; }
};

template <>
struct Codec<int> {
    static void Read(const Json& j, int& v, ReadCtx& c) {
        // Range before the cast: a wider number would wrap silently, a huge double is undefined.
        double d = j.is_number() ? j.get<double>() : 0;
        if (!j.is_number() || (j.is_number_float() && d != std::floor(d))) c.Error("expected integer, got " + JsonTypeName(j));
        else if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) c.Error("integer out of range, got " + j.dump());
        else v = j.is_number_float() ? static_cast<int>(d) : static_cast<int>(j.get<int64_t>());
    }
    static Json Write(const int& v, WriteCtx&) { return v; }
    static const char* Name() { return "int"; }
};

template <>
struct Codec<float> {
    static void Read(const Json& j, float& v, ReadCtx& c) {
        // A finite number past float's range would become infinity unnoticed.
        if (!j.is_number()) c.Error("expected number, got " + JsonTypeName(j));
        else if (std::fabs(j.get<double>()) > std::numeric_limits<float>::max()) c.Error("number out of range for float, got " + j.dump());
        else v = j.get<float>();
    }
    static Json Write(const float& v, WriteCtx&) { return v; }
    static const char* Name() { return "float"; }
};

template <>
struct Codec<double> {
    static void Read(const Json& j, double& v, ReadCtx& c) {
        if (j.is_number()) v = j.get<double>();
        else c.Error("expected number, got " + JsonTypeName(j));
    }
    static Json Write(const double& v, WriteCtx&) { return v; }
    static const char* Name() { return "double"; }
};

template <>
struct Codec<std::string> {
    static void Read(const Json& j, std::string& v, ReadCtx& c) {
        if (j.is_string()) v = j.get<std::string>();
        else c.Error("expected string, got " + JsonTypeName(j));
    }
    static Json Write(const std::string& v, WriteCtx&) { return v; }
    static const char* Name() { return "string"; }
};

void ReadFloats(const Json& j, float* out, int n, ReadCtx& c);

// Bit flags by name: an int field that files may write as a number, one flag's name or a list of
// names (OR-ed). Snapshots and scripts keep seeing the number.
using FlagNames = std::vector<std::pair<std::string, int>>;
void ReadFlags(const Json& j, int& v, const FlagNames& names, ReadCtx& c);

template <>
struct Codec<Vec2> {
    static void Read(const Json& j, Vec2& v, ReadCtx& c) { ReadFloats(j, &v.x, 2, c); }
    static Json Write(const Vec2& v, WriteCtx&) { return Json::array({v.x, v.y}); }
    static const char* Name() { return "vec2"; }
};
template <>
struct Codec<Vec3> {
    static void Read(const Json& j, Vec3& v, ReadCtx& c) { ReadFloats(j, &v.x, 3, c); }
    static Json Write(const Vec3& v, WriteCtx&) { return Json::array({v.x, v.y, v.z}); }
    static const char* Name() { return "vec3"; }
};
template <>
struct Codec<Color> {
    static void Read(const Json& j, Color& v, ReadCtx& c);  // [r,g,b(,a)] or "#rrggbb(aa)"
    static Json Write(const Color& v, WriteCtx&) { return Json::array({v.r, v.g, v.b, v.a}); }
    static const char* Name() { return "color"; }
};
// Rotations are written as Euler degrees.
template <>
struct Codec<Quat> {
    static void Read(const Json& j, Quat& v, ReadCtx& c) {
        Vec3 e;
        ReadFloats(j, &e.x, 3, c);
        v = Quat::Euler(e);
    }
    static Json Write(const Quat& v, WriteCtx&) {
        Vec3 e = v.EulerAngles();
        return Json::array({e.x, e.y, e.z});
    }
    static const char* Name() { return "euler"; }
};

// Enums are stored as their int value.
template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Read(const Json& j, T& v, ReadCtx& c) {
        int i = static_cast<int>(v);
        Codec<int>::Read(j, i, c);
        v = static_cast<T>(i);
    }
    static Json Write(const T& v, WriteCtx&) { return static_cast<int>(v); }
    static const char* Name() { return "enum"; }
};

template <class T>
struct Codec<std::vector<T>> {
    static void Read(const Json& j, std::vector<T>& v, ReadCtx& c) {
        if (!j.is_array()) { c.Error("expected array, got " + JsonTypeName(j)); return; }
        v.clear();
        v.resize(j.size());
        for (size_t k = 0; k < j.size(); ++k) {
            ReadCtx::Scope s(c, std::to_string(k));
            Codec<T>::Read(j[k], v[k], c);
        }
    }
    static Json Write(const std::vector<T>& v, WriteCtx& c) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Codec<T>::Write(e, c));
        return a;
    }
    static const char* Name() { return "array"; }
};

// Named assets (sprites, clips, meshes, fonts, templates) are referenced by name; each kind
// resolves the name through its own loader and caches what it finds.
template <class Tag>
struct AssetName {
    std::string name;
    bool empty() const { return name.empty(); }
    bool operator==(const AssetName&) const = default;
};
template <class Tag>
struct Codec<AssetName<Tag>> {
    static void Read(const Json& j, AssetName<Tag>& v, ReadCtx& c) {
        if (j.is_null()) v.name.clear();
        else if (j.is_string()) v.name = j.get<std::string>();
        else c.Error("expected asset name, got " + JsonTypeName(j));
    }
    static Json Write(const AssetName<Tag>& v, WriteCtx&) { return v.name.empty() ? Json() : Json(v.name); }
    static const char* Name() { return Tag::kName; }
};
struct SpriteTag { static constexpr const char* kName = "sprite"; };
struct ClipTag { static constexpr const char* kName = "clip"; };
struct MeshTag { static constexpr const char* kName = "mesh"; };
struct FontTag { static constexpr const char* kName = "font"; };
struct TemplateTag { static constexpr const char* kName = "template"; };
using Sprite = AssetName<SpriteTag>;
using AudioClip = AssetName<ClipTag>;
using MeshName = AssetName<MeshTag>;
using FontName = AssetName<FontTag>;
using Template = AssetName<TemplateTag>;  // an object tree in the scene file's "templates"

template <class T>
concept HasStaticType = requires { T::StaticType(); };

// References to objects or components: written in the file as the target object's id or path.
template <class T>
struct Codec<Ref<T>> {
    static void Read(const Json& j, Ref<T>& v, ReadCtx& c) {
        if (j.is_null()) { v = nullptr; return; }
        if (!j.is_string()) { c.Error("expected object reference, got " + JsonTypeName(j)); return; }
        if (!c.resolve || !c.fixups) { c.Error("references are not allowed here"); return; }
        std::string ref = j.get<std::string>();
        GameObject* self = ref == "." ? c.self : nullptr;
        std::string where = c.Path();
        std::string file = c.file;
        auto* errors = c.errors;
        auto resolve = c.resolve;
        Ref<T>* target = &v;
        c.fixups->push_back([=]() {
            GameObject* g = ref == "." ? self : resolve(ref);
            auto fail = [&](const std::string& m) { if (errors) errors->push_back(file + ": " + where + ": " + m); };
            if (!g) { fail("no object \"" + ref + "\""); return; }
            if constexpr (std::is_same_v<T, GameObject>) {
                *target = g;
            } else {
                Component* comp = FindComponent(g, T::StaticType());
                if (!comp) { fail("object \"" + ref + "\" has no " + T::StaticType().name); return; }
                *target = static_cast<T*>(comp);
            }
        });
    }
    static Json Write(const Ref<T>& v, WriteCtx& c) {
        T* p = v.get();
        if (!p) return Json();
        if constexpr (std::is_same_v<T, GameObject>) return RefOut(c, p);
        else return RefOut(c, ObjectOf(p));
    }
    static const char* Name();
};

struct FieldInfo {
    std::string name;
    std::string type;
    std::function<void(void* self, const Json&, ReadCtx&)> read;
    std::function<Json(const void* self, WriteCtx&)> write;
};

// Plain serialisable records nested in components (level rows, magnet parameters).
template <class T>
concept IsRecord = requires { T::Reflect; };

template <class T>
struct RecordBuilder {
    std::vector<FieldInfo>* fields;
    template <class F>
    RecordBuilder& Field(const char* name, F T::*member) {
        fields->push_back(FieldInfo{
            name, Codec<F>::Name(),
            [member](void* self, const Json& j, ReadCtx& c) { Codec<F>::Read(j, static_cast<T*>(self)->*member, c); },
            [member](const void* self, WriteCtx& c) { return Codec<F>::Write(static_cast<const T*>(self)->*member, c); }});
        return *this;
    }
};

void ReadFieldsObject(const std::vector<FieldInfo>& fields, void* self, const Json& j, ReadCtx& c, const char* what);

template <class T>
const std::vector<FieldInfo>& RecordFields() {
    static std::vector<FieldInfo> fields = [] {
        std::vector<FieldInfo> f;
        RecordBuilder<T> b{&f};
        T::Reflect(b);
        return f;
    }();
    return fields;
}

template <class T>
    requires requires(RecordBuilder<T>& b) { T::Reflect(b); }
struct Codec<T> {
    static void Read(const Json& j, T& v, ReadCtx& c) { ReadFieldsObject(RecordFields<T>(), &v, j, c, "record"); }
    static Json Write(const T& v, WriteCtx& c) {
        Json o = Json::object();
        for (const auto& f : RecordFields<T>()) o[f.name] = f.write(&v, c);
        return o;
    }
    static const char* Name() { return "record"; }
};

// A bindable method: buttons and input fields call these by name, with an optional argument.
struct MethodInfo {
    std::string name;
    std::string arg;  // "", "int", "float", "bool", "string"
    std::function<void(Component*, const Json& arg)> call;
};

struct TypeInfo {
    std::string name;
    const TypeInfo* base = nullptr;
    std::function<std::unique_ptr<Component>()> create;  // null for abstract types
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    bool IsA(const TypeInfo& other) const {
        for (const TypeInfo* t = this; t; t = t->base)
            if (t == &other) return true;
        return false;
    }
    const FieldInfo* FindField(const std::string& n) const;     // searches bases too
    const MethodInfo* FindMethod(const std::string& n) const;   // searches bases too
    // Fields of this type and its bases, bases first.
    std::vector<const FieldInfo*> AllFields() const;
};

template <class T>
struct TypeBuilder {
    TypeInfo* info;
    template <class F>
    TypeBuilder& Field(const char* name, F T::*member) {
        info->fields.push_back(FieldInfo{
            name, Codec<F>::Name(),
            [member](void* self, const Json& j, ReadCtx& c) { Codec<F>::Read(j, static_cast<T*>(static_cast<Component*>(self))->*member, c); },
            [member](const void* self, WriteCtx& c) {
                return Codec<F>::Write(static_cast<const T*>(static_cast<const Component*>(self))->*member, c);
            }});
        return *this;
    }
    TypeBuilder& Flags(const char* name, int T::*member, FlagNames names) {
        info->fields.push_back(FieldInfo{
            name, "flags",
            [member, names](void* self, const Json& j, ReadCtx& c) {
                ReadFlags(j, static_cast<T*>(static_cast<Component*>(self))->*member, names, c);
            },
            [member](const void* self, WriteCtx&) -> Json { return static_cast<const T*>(static_cast<const Component*>(self))->*member; }});
        return *this;
    }
    // A computed field: read/write through accessors (e.g. a property with side effects).
    template <class F>
    TypeBuilder& Property(const char* name, F (T::*getter)() const, void (T::*setter)(F)) {
        info->fields.push_back(FieldInfo{
            name, Codec<F>::Name(),
            [getter, setter](void* self, const Json& j, ReadCtx& c) {
                T* t = static_cast<T*>(static_cast<Component*>(self));
                F v = (t->*getter)();
                Codec<F>::Read(j, v, c);
                (t->*setter)(v);
            },
            [getter](const void* self, WriteCtx& c) {
                return Codec<F>::Write((static_cast<const T*>(static_cast<const Component*>(self))->*getter)(), c);
            }});
        return *this;
    }
    TypeBuilder& Method(const char* name, void (T::*fn)()) {
        info->methods.push_back({name, "", [fn](Component* c, const Json&) { (static_cast<T*>(c)->*fn)(); }});
        return *this;
    }
    template <class A>
    TypeBuilder& Method(const char* name, void (T::*fn)(A)) {
        using D = std::decay_t<A>;
        const char* kind = std::is_same_v<D, bool>    ? "bool"
                           : std::is_same_v<D, int>   ? "int"
                           : std::is_same_v<D, float> ? "float"
                                                      : "string";
        info->methods.push_back({name, kind, [fn](Component* c, const Json& a) {
                                     D v{};
                                     // Arguments come from scene and script data: a mismatch keeps the default,
                                     // never throws (bool from a number) or casts out of range (int).
                                     if constexpr (std::is_same_v<D, std::string>) { if (a.is_string()) v = a.get<std::string>(); }
                                     else if constexpr (std::is_same_v<D, bool>) { if (a.is_boolean()) v = a.get<bool>(); else if (a.is_number()) v = a.get<double>() != 0; }
                                     else if constexpr (std::is_same_v<D, int>) {
                                         ReadCtx quiet;
                                         if (a.is_boolean()) v = a.get<bool>();
                                         else Codec<int>::Read(a, v, quiet);
                                     } else if (a.is_number() || a.is_boolean()) v = a.get<D>();
                                     (static_cast<T*>(c)->*fn)(v);
                                 }});
        return *this;
    }
};

class TypeRegistry {
public:
    static void Add(const TypeInfo& t);
    static const TypeInfo* Find(const std::string& name);
    static const std::map<std::string, const TypeInfo*>& All();
};

template <class T>
TypeInfo MakeTypeInfo(const char* name, const TypeInfo* base) {
    TypeInfo info;
    info.name = name;
    info.base = base;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) info.create = [] { return std::unique_ptr<Component>(new T()); };
    TypeBuilder<T> b{&info};
    T::Reflect(b);
    return info;
}

// Not the target's type name: a type may hold references to its own kind, and its registry entry
// is still being built when its fields are listed.
template <class T>
const char* Codec<Ref<T>>::Name() {
    return "ref";
}

}  // namespace orb

// In the class body: declares the type's registry entry.
#define ORB_COMPONENT(T)                                            \
public:                                                             \
    using OrbSelf = T; /* a subclass without its own entry inherits another type's */ \
    static const ::orb::TypeInfo& StaticType();                     \
    const ::orb::TypeInfo& Type() const override { return StaticType(); } \
    static void Reflect(::orb::TypeBuilder<T>& t);                  \
                                                                    \
private:

// In the .cpp: defines it. Base is the parent component type (Component for most).
#define ORB_IMPLEMENT_COMPONENT(T, Base)                                          \
    const ::orb::TypeInfo& T::StaticType() {                                      \
        static const ::orb::TypeInfo info = ::orb::MakeTypeInfo<T>(#T, &Base::StaticType()); \
        return info;                                                              \
    }
