/*
 * Holds the non-template half of reflection: error paths, the readers for float arrays, flags,
 * colours and whole field objects, and the lookups over type descriptions. ReadFieldsObject
 * matches each JSON key to a FieldInfo, whose read function calls the codec for that field, and a
 * nested record comes back here. ReadCtx::path grows and shrinks with the nesting, so a message
 * names the spot being read. Mismatches are reported and not thrown, which lets one pass gather
 * several errors.
 */
#include "platform/Reflect.h"

#include <cstdio>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Suggest.h"

namespace orb {

// Builds a JSON Pointer. Escaping goes character by character so that the tilde of an escape is
// not escaped again: the key "a/b~c" gives "/a~1b~0c".
std::string ReadCtx::Path() const {
    std::string p;
    for (const auto& s : path) {
        p += '/';
        for (char ch : s) {
            if (ch == '~') p += "~0";
            else if (ch == '/') p += "~1";
            else p += ch;
        }
    }
    return p.empty() ? "/" : p;
}

// With no error list the message is dropped, which the quiet context in TypeBuilder::Method relies
// on.
void ReadCtx::Error(const std::string& msg) {
    if (errors) errors->push_back((file.empty() ? std::string() : file + ": ") + Path() + ": " + msg);
}

std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean";
        case Json::value_t::string: return "string";
        case Json::value_t::array: return "array";
        case Json::value_t::object: return "object";
        case Json::value_t::number_float: return "number";
        // The library keeps signed and unsigned integers as separate types; both land here.
        default: return "integer";
    }
}

// Null is written as JSON null, which Codec<Ref<T>>::Read turns back into a null reference.
Json RefOut(WriteCtx& c, const GameObject* g) {
    if (!g) return Json();
    if (c.ref) return c.ref(g);
    return g->Path();
}

// These two live here because the header's templates see Component and GameObject only as forward
// declarations.
GameObject* ObjectOf(Component* c) { return c ? c->gameObject() : nullptr; }
Component* FindComponent(GameObject* g, const TypeInfo& t) { return g ? g->GetComponent(t) : nullptr; }

// A wrong length leaves out untouched; a non-number stops the loop with the earlier elements
// already stored.
void ReadFloats(const Json& j, float* out, int n, ReadCtx& c) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) {
        c.Error("expected array of " + std::to_string(n) + " numbers, got " + JsonTypeName(j));
        return;
    }
    for (int k = 0; k < n; ++k) {
        ReadCtx::Scope s(c, std::to_string(k));
        if (!j[k].is_number()) {
            c.Error("expected number, got " + JsonTypeName(j[k]));
            return;
        }
        Codec<float>::Read(j[k], out[k], c);
    }
}

// The names are gathered in a separate bits value, so v keeps its old flags if any name is bad. An
// empty list is valid and gives 0.
void ReadFlags(const Json& j, int& v, const FlagNames& names, ReadCtx& c) {
    if (j.is_number()) { Codec<int>::Read(j, v, c); return; }
    auto one = [&](const Json& e, int& bits) {
        if (!e.is_string()) { c.Error("expected flag name, got " + JsonTypeName(e)); return false; }
        const std::string s = e.get<std::string>();
        std::vector<std::string> all;
        // The list of names is complete only when nothing matched, which is the one case that
        // needs it for the suggestion.
        for (const auto& [n, b] : names) {
            if (n == s) { bits |= b; return true; }
            all.push_back(n);
        }
        c.Error("unknown flag \"" + s + "\"" + DidYouMean(s, all));
        return false;
    };
    int bits = 0;
    if (j.is_string()) {
        if (one(j, bits)) v = bits;
    } else if (j.is_array()) {
        bool ok = true;
        for (size_t k = 0; k < j.size(); ++k) {
            ReadCtx::Scope s(c, std::to_string(k));
            // The call stands before ok, so later elements are still checked and reported after a
            // bad one.
            ok = one(j[k], bits) && ok;
        }
        if (ok) v = bits;
    } else {
        c.Error("expected flag names or a number, got " + JsonTypeName(j));
    }
}

static int Hex(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

void Codec<Color>::Read(const Json& j, Color& v, ReadCtx& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        if (s.size() != 6 && s.size() != 8) { c.Error("expected colour \"#rrggbb\" or \"#rrggbbaa\""); return; }
        // Alpha starts at 1 for the six-digit form: "#ff8000" gives 1, 128/255 (about 0.502), 0
        // and 1.
        float ch[4] = {1, 1, 1, 1};
        for (size_t k = 0; k < s.size() / 2; ++k) {
            int hi = Hex(s[2 * k]), lo = Hex(s[2 * k + 1]);
            if (hi < 0 || lo < 0) { c.Error("bad hex digit in colour"); return; }
            ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        v = {ch[0], ch[1], ch[2], ch[3]};
        return;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float ch[4] = {1, 1, 1, 1};
        ReadFloats(j, ch, static_cast<int>(j.size()), c);
        v = {ch[0], ch[1], ch[2], ch[3]};
        return;
    }
    c.Error("expected colour, got " + JsonTypeName(j));
}

// self must be the pointer the fields' lambdas cast back from: T* for RecordBuilder fields,
// Component* for TypeBuilder ones. Fields that the JSON doesn't mention keep their values, and the
// others are read in file order.
void ReadFieldsObject(const std::vector<FieldInfo>& fields, void* self, const Json& j, ReadCtx& c, const char* what) {
    if (!j.is_object()) { c.Error(std::string("expected ") + what + " object, got " + JsonTypeName(j)); return; }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* f = nullptr;
        for (const auto& fi : fields)
            if (fi.name == it.key()) { f = &fi; break; }
        // Pushed before the unknown-field check so that this error names the key too.
        ReadCtx::Scope s(c, it.key());
        if (!f) {
            std::vector<std::string> names;
            for (const auto& fi : fields) names.push_back(fi.name);
            c.Error("unknown field" + DidYouMean(it.key(), names));
            continue;
        }
        f->read(self, it.value(), c);
    }
}

// The walk starts at the derived type, so its field hides a base's field of the same name.
const FieldInfo* TypeInfo::FindField(const std::string& n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& m : t->methods)
            if (m.name == n) return &m;
    return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    // Inserting at the front reverses the walk, so the root's fields come out first.
    for (const TypeInfo* t = this; t; t = t->base) chain.insert(chain.begin(), t);
    std::vector<const FieldInfo*> out;
    for (const TypeInfo* t : chain)
        for (const auto& f : t->fields) out.push_back(&f);
    return out;
}

namespace {
std::map<std::string, const TypeInfo*>& Types() {
    // Built on first use, so Add works however early it is called.
    static std::map<std::string, const TypeInfo*> m;
    return m;
}
}  // namespace

// Only the address is stored, so t must outlive the registry's use of it, as the static inside
// StaticType() does. A second type with the same name replaces the first.
void TypeRegistry::Add(const TypeInfo& t) { Types()[t.name] = &t; }
const TypeInfo* TypeRegistry::Find(const std::string& name) {
    auto it = Types().find(name);
    return it == Types().end() ? nullptr : it->second;
}
const std::map<std::string, const TypeInfo*>& TypeRegistry::All() { return Types(); }

}  // namespace orb
