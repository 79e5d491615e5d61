/*
 * Turns a binding from scene JSON into a callable target, and back. Read reports each problem
 * through the context and carries on, checking component, method and argument against the type
 * registry; whether the target carries the component is left to a fixup, because references are
 * not bound yet at that point. Invoke looks everything up again by name at call time, so it
 * depends on no result cached by Read. ArgFits is shared by both, so loading and calling agree on
 * which arguments a method accepts.
 */
#include "platform/ui/UIBinding.h"

#include <cstdio>

#include "platform/Component.h"

namespace orb {

namespace {

// Feeds error messages only. Integers are tested before numbers because is_number() is also true
// for them; an array or object gives "?".
const char* ArgKind(const Json& a) {
    if (a.is_null()) return "";
    if (a.is_boolean()) return "bool";
    if (a.is_number_integer()) return "int";
    if (a.is_number()) return "float";
    if (a.is_string()) return "string";
    return "?";
}

// An int parameter also takes a float with a whole value: 3.0 fits, 3.5 does not. An empty want
// accepts nothing but null.
bool ArgFits(const std::string& want, const Json& a) {
    if (a.is_null()) return true;  // the method gets its default (or an input field's text)
    if (want == "int") return a.is_number_integer() || (a.is_number_float() && a.get<double>() == static_cast<int>(a.get<double>()));
    if (want == "float") return a.is_number();
    if (want == "bool") return a.is_boolean();
    if (want == "string") return a.is_string();
    return false;  // the method takes no argument
}

}  // namespace

void Codec<UIBinding>::Read(const Json& j, UIBinding& v, ReadCtx& c) {
    if (!j.is_object()) {
        c.Error("expected binding {target, component, method, arg}, got " + JsonTypeName(j));
        return;
    }
    // The scope adds the key to the path, so the error points at the offending entry and not at
    // the whole binding.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "component" && it.key() != "method" && it.key() != "arg") {
            ReadCtx::Scope s(c, it.key());
            c.Error("unknown key (a binding has target, component, method, arg)");
        }
    for (const char* k : {"target", "component", "method"})
        if (!j.contains(k)) c.Error(std::string("binding has no \"") + k + "\"");
    if (j.contains("component")) {
        ReadCtx::Scope s(c, "component");
        Codec<std::string>::Read(j["component"], v.component, c);
    }
    if (j.contains("method")) {
        ReadCtx::Scope s(c, "method");
        Codec<std::string>::Read(j["method"], v.method, c);
    }
    // A missing arg and an explicit null end up the same: no argument.
    v.arg = j.contains("arg") ? j["arg"] : Json();
    if (!v.arg.is_null() && !v.arg.is_boolean() && !v.arg.is_number() && !v.arg.is_string()) {
        ReadCtx::Scope s(c, "arg");
        c.Error("expected int, float, string or bool, got " + JsonTypeName(v.arg));
        // Dropping the bad value lets the checks below run without reporting it a second time as a
        // mismatch.
        v.arg = Json();
    }
    // Skipped when either name is empty, since there is nothing to look up.
    if (!v.component.empty() && !v.method.empty()) {
        if (v.component == "GameObject") {
            if (v.method != "SetActive") {
                ReadCtx::Scope s(c, "method");
                c.Error("GameObject bindings call only SetActive");
            } else if (!v.arg.is_boolean()) {
                // A null arg is refused here, unlike for registered methods, so the scene has to
                // say whether it shows or hides.
                ReadCtx::Scope s(c, "arg");
                c.Error("SetActive needs a bool arg");
            }
        } else if (const TypeInfo* t = TypeRegistry::Find(v.component); !t) {
            ReadCtx::Scope s(c, "component");
            c.Error("unknown component type \"" + v.component + "\"");
        } else if (const MethodInfo* m = t->FindMethod(v.method); !m) {
            std::string list;
            // Walks the base types too, so the message also lists inherited methods.
            for (const TypeInfo* b = t; b; b = b->base)
                for (const auto& mi : b->methods) list += (list.empty() ? "" : ", ") + mi.name;
            ReadCtx::Scope s(c, "method");
            c.Error(v.component + " has no bindable method \"" + v.method + "\"" + (list.empty() ? "" : " (it has " + list + ")"));
        } else if (!ArgFits(m->arg, v.arg)) {
            ReadCtx::Scope s(c, "arg");
            c.Error(v.component + "." + v.method + (m->arg.empty() ? " takes no argument" : " takes " + m->arg) + ", got " +
                    ArgKind(v.arg));
        }
    }
    if (j.contains("target")) {
        ReadCtx::Scope s(c, "target");
        Codec<Ref<GameObject>>::Read(j["target"], v.target, c);
        // Runs after the reference above is bound: the target must carry the component.
        if (c.fixups && v.component != "GameObject") {
            // The fixup keeps the address of v, so the binding must stay where it is in memory
            // until the fixups have run.
            UIBinding* b = &v;
            // Copied now because the path changes as scopes close, and c itself may be gone when
            // the fixup runs.
            std::string where = c.Path(), file = c.file;
            auto* errors = c.errors;
            c.fixups->push_back([b, where, file, errors]() {
                // An unbound target or unknown type adds no error here; only a bound object
                // lacking a known component does.
                GameObject* g = b->target.get();
                const TypeInfo* t = TypeRegistry::Find(b->component);
                if (g && t && !FindComponent(g, *t) && errors)
                    errors->push_back(file + ": " + where + ": object \"" + g->Path() + "\" has no " + b->component);
            });
        }
    }
}

Json Codec<UIBinding>::Write(const UIBinding& v, WriteCtx& c) {
    Json o = Json::object();
    o["target"] = Codec<Ref<GameObject>>::Write(v.target, c);
    o["component"] = v.component;
    o["method"] = v.method;
    if (!v.arg.is_null()) o["arg"] = v.arg;
    return o;
}

bool UIBinding::Invoke(const Json* dynamicArg) const {
    GameObject* g = target.get();
    if (!g || g->destroying()) {
        std::fprintf(stderr, "binding %s.%s: its target is gone\n", component.c_str(), method.c_str());
        return false;
    }
    if (component == "GameObject") {
        if (method != "SetActive") return false;
        // Without a bool the object is shown.
        g->SetActive(arg.is_boolean() ? arg.get<bool>() : true);
        return true;
    }
    const TypeInfo* t = TypeRegistry::Find(component);
    const MethodInfo* m = t ? t->FindMethod(method) : nullptr;
    Component* comp = t ? FindComponent(g, *t) : nullptr;
    if (!m || !comp) {
        std::fprintf(stderr, "binding %s.%s: %s has no such component or method\n", component.c_str(), method.c_str(),
                     g->Path().c_str());
        return false;
    }
    // The binding's own arg wins. With none, typed text "abc" reaches a method taking a string,
    // while one taking an int gets null because the text does not fit.
    if (arg.is_null() && dynamicArg && !m->arg.empty() && ArgFits(m->arg, *dynamicArg)) m->call(comp, *dynamicArg);
    else m->call(comp, arg);
    return true;
}

}  // namespace orb
