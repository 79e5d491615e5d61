/*
 * Turns scene JSON into objects in the world and writes objects back out as JSON. Reading has two
 * stages: text becomes a SceneFile whose keys are checked, whose templates are merged into the
 * nodes that name them, and whose includes are parsed the same way; Builder then walks the nodes,
 * creates objects and fills component fields. References are settled after the last node exists,
 * so they may point forward or into an included file. Problems are appended to the caller's list,
 * and a stage has failed when that list has grown. Objects from a failed build are destroyed
 * before activation. The check lists and the set of included files are shared by the whole
 * process.
 */
#include "platform/SceneLoader.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/GameObject.h"
#include "platform/SafeFile.h"
#include "platform/Suggest.h"
#include "platform/World.h"

namespace orb {
namespace {

// A function-local static, so a check registered from another file's static initialiser finds the
// list already constructed.
std::vector<std::function<void(const SceneFile&, std::vector<std::string>&)>>& Checks() {
    static std::vector<std::function<void(const SceneFile&, std::vector<std::string>&)>> c;
    return c;
}

std::vector<void (*)(const BuiltScene&, std::vector<std::string>&)>& BuiltChecks() {
    static std::vector<void (*)(const BuiltScene&, std::vector<std::string>&)> c;
    return c;
}

// Names exist for 0, 1, 2, 4 and 5; the other layers up to 31 have to be written as numbers.
const std::map<std::string, int>& Layers() {
    static const std::map<std::string, int> m = {
        {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}};
    return m;
}

// Keys of a node, in the order a node built from a template is laid out (and the files are written).
const std::vector<std::string>& NodeKeys() {
    // These are also the suggestions for a misspelt key in Builder::Node. A key left out of this
    // list would still survive a template merge, but after the listed ones.
    static const std::vector<std::string> keys = {"comment", "template", "id", "name", "tag", "layer", "active",
                                                  "position", "rotation", "scale", "components", "children"};
    return keys;
}

}  // namespace

// One step of the path shown in errors: the index, then the first non-empty string of id and name.
// Node 3 with id "door" and name "Big Door" gives 3[door]; with an empty id it gives 3[Big Door];
// a value that is not an object gives just 3.
std::string SceneLoader::NodeSegment(size_t k, const Json& n) {
    std::string seg = std::to_string(k);
    if (!n.is_object()) return seg;
    for (const char* key : {"id", "name"}) {
        auto it = n.find(key);
        if (it != n.end() && it->is_string() && !it->get<std::string>().empty()) return seg + "[" + it->get<std::string>() + "]";
    }
    return seg;
}

namespace {

// Nodes that name a "template" of their file become that template's node with their own keys merged
// over it (RFC 7386 merge patch: objects such as "components" and their records merge key by key,
// arrays such as "children" and plain values replace, null removes). A template may itself name a
// template. The file's JSON keeps only the expanded nodes, so the builder, --validate, the content
// checks and instantiation all see one plain form.
struct TemplateExpander {
    // Points into the file's own JSON, null when the file has no templates. It is read but not
    // changed while nodes are expanded; results collect in `expanded` and ParseText moves them
    // back at the end.
    Json* templates;
    ReadCtx& ctx;
    // Finished templates by name, so each is expanded once however often it is used. Template
    // hands out pointers to these entries, which stay valid when a std::map grows.
    std::map<std::string, Json> expanded{};
    std::vector<std::string> open{};  // templates being expanded, for cycles
    // Objects that copies of templates may add: templates of templates multiply, and a small file
    // must not grow into millions of nodes.
    size_t budget = 100000;
    // Set at the first refusal, so the error appears once; from then on further copies are refused
    // too, even small ones that would still fit.
    bool overBudget = false;

    // The node itself plus its whole subtree: two children, one of which has a child, make 4. A
    // child that is not an object still counts as 1.
    static size_t Count(const Json& n) {
        size_t c = 1;
        if (auto ch = n.find("children"); ch != n.end() && ch->is_array())
            for (const Json& k : *ch) c += k.is_object() ? Count(k) : 1;
        return c;
    }

    // Returns the fully expanded node, or null once the reason has been reported. The cache is
    // asked first, so the cycle and depth tests below concern just templates still being worked
    // on.
    const Json* Template(const std::string& name) {
        if (auto it = expanded.find(name); it != expanded.end()) return &it->second;
        if (!templates || !templates->contains(name)) {
            std::vector<std::string> names;
            if (templates)
                for (auto it = templates->begin(); it != templates->end(); ++it) names.push_back(it.key());
            ctx.Error("unknown template \"" + name + "\"" + DidYouMean(name, names));
            return nullptr;
        }
        // If A names B and B names A, `open` holds A and B when A is asked for again. Both end up
        // in `expanded` even so, which keeps the later pass over the template names from reporting
        // the same cycle twice.
        if (std::find(open.begin(), open.end(), name) != open.end()) {
            ctx.Error("template \"" + name + "\" names itself through its templates");
            return nullptr;
        }
        // Sixteen templates may be open at once and the seventeenth is refused, which bounds the
        // recursion between Template and Node.
        if (open.size() >= 16) {
            ctx.Error("templates based on templates deeper than 16");
            return nullptr;
        }
        open.push_back(name);
        // Faults inside a template are reported under templates/<name>, where they have to be
        // corrected, and not under the node that happened to ask for it first.
        std::vector<std::string> saved = ctx.path;
        ctx.path = {"templates", name};
        Json t = (*templates)[name];
        Node(t, 0);
        ctx.path = saved;
        open.pop_back();
        // Stored after Node returns, so an entry found in `expanded` has already been through its
        // own expansion.
        return &(expanded[name] = std::move(t));
    }

    // Rewrites `n` in place. The template is merged before the children are walked, because the
    // merge may supply or replace them; children taken from a template come already expanded.
    void Node(Json& n, int depth) {
        // Deeper trees are refused by the builder, with their path.
        if (!n.is_object() || depth > 64) return;
        if (auto it = n.find("template"); it != n.end()) {
            ReadCtx::Scope s(ctx, "template");
            if (!it->is_string()) {
                ctx.Error("expected template name, got " + JsonTypeName(*it));
                return;
            }
            const Json* t = Template(it->get<std::string>());
            if (!t) return;
            if (!t->is_object()) {
                ctx.Error("template \"" + it->get<std::string>() + "\" is not a node, got " + JsonTypeName(*t));
                return;
            }
            // The whole template is charged, even if the node then replaces its children. A
            // template of 50 objects can be copied 2000 times, which brings the budget to exactly
            // 0, and the next copy is refused.
            const size_t size = Count(*t);
            if (overBudget || size > budget) {
                if (!overBudget) ctx.Error("templates make more than 100000 objects");
                overBudget = true;
                return;
            }
            budget -= size;
            Json patch = n;
            // Left in the patch, this key would end up in the merged node, and Builder::Node
            // reports an error for it.
            patch.erase("template");
            // With template {"name": "Coin", "scale": 2} and node {"template": "coin", "name":
            // null, "scale": 1} the result is {"scale": 1}. The merge works on a copy, as the
            // cached template serves other nodes too.
            Json merged = *t;
            merged.merge_patch(patch);
            // Replacing the object ends the life of `it`, so the template name must not be read
            // through it after this point.
            n = Json::object();
            for (const std::string& k : NodeKeys())
                if (auto m = merged.find(k); m != merged.end()) n[k] = std::move(*m);
            // Keys outside NodeKeys are kept so that the builder can still report them as unknown.
            // Those moved above are still listed in `merged`, with their values gone; the contains
            // test stops them from overwriting the real ones.
            for (auto m = merged.begin(); m != merged.end(); ++m)
                if (!n.contains(m.key())) n[m.key()] = std::move(m.value());
        }
        if (auto it = n.find("children"); it != n.end() && it->is_array()) {
            ReadCtx::Scope s(ctx, "children");
            for (size_t k = 0; k < it->size(); ++k) {
                // Taken before the merge, so the path shows the id or name written on the node
                // itself. The builder walks the merged nodes and may show one that came from the
                // template.
                ReadCtx::Scope cs(ctx, SceneLoader::NodeSegment(k, (*it)[k]));
                Node((*it)[k], depth + 1);
            }
        }
    }
};

// Pass one: create objects and components, read plain fields; references become fixups.
struct Builder {
    ReadCtx ctx;
    // Work put off until Finish; field readers reach this list through ctx.fixups.
    std::vector<std::function<void()>> fixups;
    std::map<std::string, GameObject*> ids;
    std::vector<GameObject*> created;  // pre-order
    std::vector<std::string>& errors;
    int depth = 0;

    explicit Builder(std::vector<std::string>& e) : errors(e) {
        // ctx keeps pointers into this Builder and a lambda holding `this`, so a Builder must stay
        // where it was constructed: a copy or a move would leave them pointing at the old one.
        ctx.errors = &e;
        ctx.fixups = &fixups;
        ctx.resolve = [this](const std::string& ref) { return Resolve(ref); };
    }

    // Forms are tried in a fixed order: "#k" is the k-th object of this build, "@index:gen" a live
    // object, then an id from this build, then a "/" path, and last a scene id in the live world.
    // "#" and "@" decide the matter at once, so an id starting with either cannot be reached by
    // name. Null means nothing was found, or that the reference was empty.
    GameObject* Resolve(const std::string& ref) {
        if (ref.empty()) return nullptr;
        if (ref[0] == '#') {
            // Digits only: strtol alone would read "#", "# 1" and "#+1" as indices too.
            if (ref.size() < 2 || ref.size() > 10 || ref.find_first_not_of("0123456789", 1) != std::string::npos) return nullptr;
            // At most nine digits get this far, and 999999999 fits even a 32-bit long. "#0" is the
            // first object created, so "#2" needs at least three.
            long k = std::strtol(ref.c_str() + 1, nullptr, 10);
            if (k < static_cast<long>(created.size())) return created[k];
            return nullptr;
        }
        if (ref[0] == '@') {
            unsigned idx = 0, gen = 0;
            // The form WriteTree gives to references leading out of the copied tree. The cast
            // yields null when the id belongs to something other than a GameObject.
            if (std::sscanf(ref.c_str(), "@%u:%u", &idx, &gen) == 2)
                return dynamic_cast<GameObject*>(Object::Lookup(ObjectId{idx, gen}));
            return nullptr;
        }
        auto it = ids.find(ref);
        if (it != ids.end()) return it->second;
        if (ref[0] == '/') {
            // Paths inside the objects being built win over the live world.
            for (GameObject* g : created)
                if (g->Path() == ref) return g;
            return World::Get().FindByPath(ref);
        }
        return World::Get().FindBySceneId(ref);
    }

    // Creates the object, then reads its keys in the order they stand. It joins `created` before
    // its children do, and "#k" references depend on that order. Null means no object was made and
    // an error was reported; a bad key inside the node still returns the object.
    GameObject* Node(const Json& n, Transform* parent) {
        if (!n.is_object()) {
            ctx.Error("expected object node, got " + JsonTypeName(n));
            return nullptr;
        }
        // The root counts as 1, so level 65 is refused. TemplateExpander counts from 0 and goes
        // one level further, so a node accepted here has had its template looked at.
        if (++depth > 64) {
            ctx.Error("object tree nested deeper than 64");
            --depth;
            return nullptr;
        }
        // The kind of transform is settled when the object is created, so the components are
        // looked into before the keys are read in order.
        const Json* comps = n.contains("components") ? &n["components"] : nullptr;
        bool rect = comps && comps->is_object() && comps->contains("RectTransform");
        GameObject* g = World::Get().CreateObject("", parent, rect);
        created.push_back(g);
        // Children set ctx.self to themselves while they are read; putting the old value back lets
        // the parent's remaining keys see the right object again.
        GameObject* outer = ctx.self;
        ctx.self = g;
        for (auto it = n.begin(); it != n.end(); ++it) {
            const std::string& k = it.key();
            const Json& v = it.value();
            ReadCtx::Scope s(ctx, k);
            if (k == "id") {
                if (!v.is_string()) { ctx.Error("expected string, got " + JsonTypeName(v)); continue; }
                g->sceneId = v.get<std::string>();
                // `ids` is shared by the scene file and its includes, so the same id in two of
                // them clashes too. The later object takes the entry, which does not matter since
                // the build now fails.
                if (ids.count(g->sceneId)) ctx.Error("duplicate id \"" + g->sceneId + "\"");
                ids[g->sceneId] = g;
            } else if (k == "name") {
                Codec<std::string>::Read(v, g->name, ctx);
            } else if (k == "tag") {
                Codec<std::string>::Read(v, g->tag, ctx);
            } else if (k == "layer") {
                if (v.is_string()) {
                    int l = SceneLoader::LayerFromName(v.get<std::string>());
                    if (l < 0) ctx.Error("unknown layer \"" + v.get<std::string>() + "\"");
                    else g->layer = l;
                } else if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < 32) {
                    g->layer = static_cast<int>(v.get<int64_t>());
                } else {
                    ctx.Error("expected layer name or 0..31, got " + JsonTypeName(v));
                }
            } else if (k == "active") {
                bool on = true;
                Codec<bool>::Read(v, on, ctx);
                g->SetActive(on);
            } else if (k == "position") {
                Vec3 p;
                Codec<Vec3>::Read(v, p, ctx);
                g->transform()->SetLocalPosition(p);
            } else if (k == "rotation") {
                Quat q;
                Codec<Quat>::Read(v, q, ctx);
                g->transform()->SetLocalRotation(q);
            } else if (k == "scale") {
                Vec3 sc{1, 1, 1};
                // A single number scales the three axes alike: 2 becomes {2, 2, 2}.
                if (v.is_number()) { float f = 1; Codec<float>::Read(v, f, ctx); sc = {f, f, f}; }
                else Codec<Vec3>::Read(v, sc, ctx);
                g->transform()->SetLocalScale(sc);
            } else if (k == "components") {
                Components(v, g);
            } else if (k == "children") {
                if (!v.is_array()) { ctx.Error("expected array, got " + JsonTypeName(v)); continue; }
                for (size_t c = 0; c < v.size(); ++c) {
                    ReadCtx::Scope cs(ctx, SceneLoader::NodeSegment(c, v[c]));
                    // The result can be ignored: a child that could not be made has added an
                    // error, and that alone fails the build.
                    Node(v[c], g->transform());
                }
            } else if (k == "template") {
                // Expanded when the file was parsed; one left here is in a tree built from elsewhere.
                ctx.Error("templates are expanded only in scene files");
            } else if (k != "comment") {
                ctx.Error("unknown key" + DidYouMean(k, NodeKeys()));
            }
        }
        ctx.self = outer;
        --depth;
        return g;
    }

    // Keys are type names, so a node describes at most one component of a type. An unknown type is
    // skipped after its error, so one pass reports as many faults as it can.
    void Components(const Json& v, GameObject* g) {
        if (!v.is_object()) { ctx.Error("expected object, got " + JsonTypeName(v)); return; }
        for (auto it = v.begin(); it != v.end(); ++it) {
            ReadCtx::Scope s(ctx, it.key());
            const TypeInfo* t = TypeRegistry::Find(it.key());
            if (!t) {
                std::vector<std::string> names;
                for (const auto& [name, info] : TypeRegistry::All()) names.push_back(name);
                ctx.Error("unknown component type" + DidYouMean(it.key(), names));
                continue;
            }
            Component* c = nullptr;
            if (t->IsA(Transform::StaticType())) {
                // The transform came with the object, so its record fills in fields and adds no
                // second one. The record may name the transform's own type or a base of it,
                // nothing else.
                c = g->transform();
                if (!c->Type().IsA(*t)) { ctx.Error("object's transform is not a " + t->name); continue; }
            } else {
                if (!t->create) { ctx.Error("component type cannot be created"); continue; }
                c = g->AddComponent(*t);
            }
            // Fields come from the component's real type, not from the type named by the key, so a
            // record under a base type's name can still set the fields of the derived transform.
            std::vector<FieldInfo> all;
            for (const FieldInfo* f : c->Type().AllFields()) all.push_back(*f);
            ReadFieldsObject(all, c, it.value(), ctx, "component");
        }
    }

    // Callers run this after their last node and before comparing the error count, so whatever a
    // fixup reports still fails the build. A fixup must not queue another one, as growing the
    // vector would break the loop.
    void Finish() {
        for (auto& f : fixups) f();
        fixups.clear();
    }
};

// Files of the Parse in progress. A file may be included once: a cycle or repeats would
// otherwise multiply up to the depth limit (a file including itself five times: 5^8 parses).
std::set<std::string>& Included() {
    // One set for the process, filled and cleared by Parse. A second Parse begun before the first
    // has ended, nested or on another thread, would replace it.
    static std::set<std::string> files;
    return files;
}
// Works on the text of the path alone: "a/./b.json" and "a/b.json" are one file, but two links to
// the same file count as two. The depth limit in LoadIncludes still bounds those.
std::string IncludeKey(const std::string& file) { return std::filesystem::path(file).lexically_normal().string(); }

// Scene files are named by people (the command line, a build list) and may be links; a FIFO, a
// device or a folder is refused before anything waits on it or reads it.
std::string ReadAll(const std::string& file, bool& ok, std::string& err) {
    std::string text;
    ok = SafeFile::Read(file, text, SafeFile::kInputCap, &err, true);
    return text;
}

// Writes the keys Builder::Node reads. An empty id or tag, layer 0, and empty components or
// children are left out; name, active and the three transform values are written even at their
// defaults.
void WriteNode(const GameObject* g, Json& out, WriteCtx& ctx) {
    out = Json::object();
    if (!g->sceneId.empty()) out["id"] = g->sceneId;
    out["name"] = g->name;
    if (!g->tag.empty()) out["tag"] = g->tag;
    if (g->layer) out["layer"] = g->layer;
    out["active"] = g->activeSelf();
    const Transform* t = g->transform();
    out["position"] = Codec<Vec3>::Write(t->localPosition(), ctx);
    out["rotation"] = Codec<Quat>::Write(t->localRotation(), ctx);
    out["scale"] = Codec<Vec3>::Write(t->localScale(), ctx);
    Json comps = SceneLoader::WriteComponents(g, ctx);
    if (!comps.empty()) out["components"] = comps;
    if (t->childCount()) {
        Json ch = Json::array();
        for (const Transform* c : t->children()) {
            Json n;
            WriteNode(c->gameObject(), n, ctx);
            ch.push_back(std::move(n));
        }
        out["children"] = std::move(ch);
    }
}

// Must visit objects in the order Builder::Node creates them, parent first and then children in
// turn, because WriteTree's "#k" numbers are positions in this list.
void Preorder(const GameObject* g, std::vector<const GameObject*>& out) {
    out.push_back(g);
    for (const Transform* c : g->transform()->children()) Preorder(c->gameObject(), out);
}

}  // namespace

// The file's own template wins over one of the same name in an include, and includes are searched
// depth first in their listed order. The pointer leads into the SceneFile's JSON and lasts no
// longer than that does.
const Json* SceneLoader::FindTemplate(const SceneFile& f, const std::string& name) {
    if (f.json.contains("templates")) {
        auto it = f.json["templates"].find(name);
        if (it != f.json["templates"].end()) return &*it;
    }
    for (const auto& inc : f.includes)
        if (const Json* j = FindTemplate(*inc, name)) return j;
    return nullptr;
}

// An exact, case-sensitive match; -1 for an unknown name.
int SceneLoader::LayerFromName(const std::string& name) {
    auto it = Layers().find(name);
    return it == Layers().end() ? -1 : it->second;
}

// Plain function pointers can be compared, so registering the same check again changes nothing.
void SceneLoader::AddBuiltCheck(void (*check)(const BuiltScene&, std::vector<std::string>&)) {
    auto& c = BuiltChecks();
    if (std::find(c.begin(), c.end(), check) == c.end()) c.push_back(check);
}

// A std::function cannot be compared with another, so registering twice makes the check run twice;
// callers must do it once.
void SceneLoader::AddContentCheck(std::function<void(const SceneFile&, std::vector<std::string>&)> check) {
    Checks().push_back(std::move(check));
}

std::shared_ptr<SceneFile> SceneLoader::Parse(const std::string& file, std::vector<std::string>& errors) {
    // The scene file itself goes in first, so an include leading back to it is refused like a
    // repeat.
    Included() = {IncludeKey(file)};
    auto sf = ParseAt(file, errors, 0);
    Included().clear();
    return sf;
}

std::shared_ptr<SceneFile> SceneLoader::ParseAt(const std::string& file, std::vector<std::string>& errors, int depth) {
    bool ok = false;
    std::string err;
    std::string text = ReadAll(file, ok, err);
    if (!ok) {
        errors.push_back(file + ": cannot read file (" + err + ")");
        return nullptr;
    }
    auto sf = ParseText(text, file, errors);
    if (!sf) return nullptr;
    // One bad include fails the file that names it, and so on up to the scene: the caller gets the
    // complete tree or null.
    if (!LoadIncludes(*sf, errors, depth)) return nullptr;
    return sf;
}

// Included files are plain relative names beside the including file: no absolute paths, no "..".
bool SceneLoader::LoadIncludes(SceneFile& sf, std::vector<std::string>& errors, int depth) {
    if (!sf.json.contains("include")) return true;
    const Json& inc = sf.json["include"];
    size_t before = errors.size();
    // Keeps the last slash: "scenes/a/main.json" gives "scenes/a/", and a bare "main.json" gives
    // an empty prefix.
    std::string dir = sf.file.substr(0, sf.file.find_last_of('/') == std::string::npos ? 0 : sf.file.find_last_of('/') + 1);
    for (size_t k = 0; k < inc.size(); ++k) {
        std::string where = sf.file + ": /include/" + std::to_string(k) + ": ";
        if (!inc[k].is_string()) { errors.push_back(where + "expected string, got " + JsonTypeName(inc[k])); continue; }
        std::string rel = inc[k].get<std::string>();
        // Two dots in a row are refused wherever they stand, so a name like "a..b.json" is turned
        // down as well.
        if (rel.empty() || rel[0] == '/' || rel.find("..") != std::string::npos) {
            errors.push_back(where + "include must be a relative path inside the scene folder");
            continue;
        }
        // The scene is depth 0, so files may sit up to eight levels below it; a file at level 8
        // cannot include another.
        if (depth >= 8) { errors.push_back(where + "includes nested deeper than 8"); continue; }
        // The name is entered before the file is parsed, so a file that includes itself already
        // finds it taken.
        if (!Included().insert(IncludeKey(dir + rel)).second) {
            errors.push_back(where + "\"" + rel + "\" is already included (an include cycle or a repeat)");
            continue;
        }
        auto child = ParseAt(dir + rel, errors, depth + 1);
        if (child) sf.includes.push_back(child);
    }
    return errors.size() == before;
}

// Loads no includes; ParseAt does that afterwards. The layout of the top-level keys is checked
// first, and templates are expanded only if that went without error. Null on failure.
std::shared_ptr<SceneFile> SceneLoader::ParseText(const std::string& text, const std::string& file,
                                                  std::vector<std::string>& errors) {
    auto sf = std::make_shared<SceneFile>();
    sf->file = file;
    try {
        sf->json = Json::parse(text);
    } catch (const Json::parse_error& e) {
        errors.push_back(file + ": invalid JSON at byte " + std::to_string(e.byte) + ": " + e.what());
        return nullptr;
    } catch (const Json::exception& e) {  // a number too large for a double is out_of_range, not parse_error
        errors.push_back(file + ": invalid JSON: " + e.what());
        return nullptr;
    }
    ReadCtx ctx;
    ctx.file = file;
    ctx.errors = &errors;
    size_t before = errors.size();
    const Json& j = sf->json;
    if (!j.is_object()) {
        ctx.Error("expected object, got " + JsonTypeName(j));
        return nullptr;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        ReadCtx::Scope s(ctx, it.key());
        const std::string& k = it.key();
        // Read for its type check alone; the value goes no further than this local.
        if (k == "scene") { std::string name; Codec<std::string>::Read(it.value(), name, ctx); }
        else if (k == "settings") {
            if (!it.value().is_object()) { ctx.Error("expected object, got " + JsonTypeName(it.value())); continue; }
            for (auto s2 = it.value().begin(); s2 != it.value().end(); ++s2) {
                ReadCtx::Scope ss(ctx, s2.key());
                if (s2.key() == "fixedTimestep") {
                    Codec<float>::Read(s2.value(), sf->fixedTimestep, ctx);
                    // Written as a negated range so that a NaN, for which both comparisons are
                    // false, is refused too.
                    if (!(sf->fixedTimestep > 0.0005f && sf->fixedTimestep <= 1.0f)) ctx.Error("must be in (0.0005, 1]");
                } else if (s2.key() == "gravity") Codec<Vec3>::Read(s2.value(), sf->gravity, ctx);
                else ctx.Error("unknown setting" + DidYouMean(s2.key(), {"fixedTimestep", "gravity"}));
            }
        } else if (k == "objects") {
            if (!it.value().is_array()) ctx.Error("expected array, got " + JsonTypeName(it.value()));
        } else if (k == "templates") {
            if (!it.value().is_object()) ctx.Error("expected object, got " + JsonTypeName(it.value()));
        } else if (k == "include") {
            if (!it.value().is_array()) ctx.Error("expected array, got " + JsonTypeName(it.value()));
        } else if (k != "comment") {
            ctx.Error("unknown key" + DidYouMean(k, {"scene", "comment", "settings", "include", "objects", "templates"}));
        }
    }
    if (!j.contains("objects")) ctx.Error("missing \"objects\"");
    // The code below relies on this: "objects" is there and is an array, and "templates", if
    // present, is an object.
    if (errors.size() != before) return nullptr;

    Json& json = sf->json;
    // Knows the templates of this file and no others, since includes are parsed later, each
    // against its own set.
    TemplateExpander ex{json.contains("templates") ? &json["templates"] : nullptr, ctx};
    if (ex.templates) {
        std::vector<std::string> names;
        for (auto it = ex.templates->begin(); it != ex.templates->end(); ++it) names.push_back(it.key());
        // Templates that no node names are expanded as well, so their faults show up here and
        // FindTemplate can later hand out finished nodes.
        for (const std::string& n : names) ex.Template(n);
    }
    {
        ReadCtx::Scope s(ctx, "objects");
        Json& objs = json["objects"];
        for (size_t k = 0; k < objs.size(); ++k) {
            ReadCtx::Scope s2(ctx, SceneLoader::NodeSegment(k, objs[k]));
            ex.Node(objs[k], 0);
        }
    }
    // Done last, because the move empties the cached entries that the objects above were still
    // being copied from.
    if (ex.templates)
        for (auto& [name, t] : ex.expanded) (*ex.templates)[name] = std::move(t);
    return errors.size() == before ? sf : nullptr;
}

// The world gains the whole scene or none of it.
bool SceneLoader::Build(const SceneFile& scene, std::vector<std::string>& errors) {
    size_t before = errors.size();
    World& w = World::Get();
    Builder b(errors);
    std::vector<GameObject*> roots;
    {
        auto guard = w.BeginBuild();
        // One builder for the file and its includes, so ids resolve across them.
        std::function<void(const SceneFile&)> part = [&](const SceneFile& f) {
            b.ctx.file = f.file;
            ReadCtx::Scope s(b.ctx, "objects");
            const Json& objs = f.json["objects"];
            for (size_t k = 0; k < objs.size(); ++k) {
                ReadCtx::Scope s2(b.ctx, SceneLoader::NodeSegment(k, objs[k]));
                if (GameObject* g = b.Node(objs[k], nullptr)) roots.push_back(g);
            }
            // Includes follow the file's own objects, so `created` holds one file's objects after
            // another's.
            for (const auto& inc : f.includes) part(*inc);
        };
        part(scene);
        // After the last part, so an object in the scene may refer to an id defined in an include.
        b.Finish();
    }
    // Compared after Finish, so errors from references count as well.
    if (errors.size() != before) {
        w.DestroyImmediate(roots);
        return false;
    }
    w.ActivateBuilt(b.created);
    return true;
}

// Builds one node and its subtree under `parent`. Each call has its own Builder, so "#0" means
// this tree's root and the ids of earlier copies do not clash with this one's. Templates in `node`
// must already be expanded.
GameObject* SceneLoader::BuildTree(const Json& node, Transform* parent, const std::string& file, const std::string& jsonPath,
                                   std::vector<std::string>& errors) {
    size_t before = errors.size();
    World& w = World::Get();
    Builder b(errors);
    b.ctx.file = file;
    if (!jsonPath.empty()) b.ctx.path.push_back(jsonPath);
    GameObject* root = nullptr;
    {
        auto guard = w.BeginBuild();
        root = b.Node(node, parent);
        b.Finish();
    }
    if (errors.size() != before) {
        if (root) w.DestroyImmediate(root);
        return nullptr;
    }
    w.ActivateBuilt(b.created);
    return root;
}

// With `localIds` the result can be given to BuildTree to make copies: a reference to the tree's
// third object is written "#2" and resolves to the third object of the new copy, while one leading
// outside keeps pointing at the same live object.
Json SceneLoader::WriteTree(const GameObject* root, bool localIds) {
    std::vector<const GameObject*> order;
    Preorder(root, order);
    std::map<const GameObject*, size_t> index;
    for (size_t k = 0; k < order.size(); ++k) index[order[k]] = k;
    WriteCtx ctx;
    if (localIds) {
        ctx.ref = [&](const GameObject* g) -> Json {
            auto it = index.find(g);
            if (it != index.end()) return "#" + std::to_string(it->second);
            return "@" + std::to_string(g->Id().index) + ":" + std::to_string(g->Id().gen);
        };
    }
    Json out;
    WriteNode(root, out, ctx);
    if (localIds) {
        // Ids would clash with the original's; the copy is found by reference, not by id.
        std::function<void(Json&)> strip = [&](Json& n) {
            // Removes ids of nodes, not a component field that happens to be called id.
            n.erase("id");
            if (n.contains("children"))
                for (auto& c : n["children"]) strip(c);
        };
        strip(out);
    }
    return out;
}

Json SceneLoader::WriteComponents(const GameObject* g, WriteCtx& ctx) {
    Json comps = Json::object();
    for (const auto& c : g->components()) {
        const TypeInfo& t = c->Type();
        auto fields = t.AllFields();
        // WriteNode already writes position, rotation and scale, so a transform with no fields of
        // its own has nothing to add here.
        if (t.IsA(Transform::StaticType()) && fields.empty()) continue;
        Json f = Json::object();
        for (const FieldInfo* fi : fields) f[fi->name] = fi->write(c.get(), ctx);
        comps[t.name] = std::move(f);
    }
    return comps;
}

// Builds the scene and its templates in the live world and removes them again, so a fault that
// shows only when fields are read or references resolved is found too.
bool SceneLoader::Validate(const std::string& file, std::vector<std::string>& errors) {
    size_t before = errors.size();
    auto sf = Parse(file, errors);
    if (!sf) return false;
    World& w = World::Get();
    {
        // Build without waking anything: components' lifecycles must not run for a check.
        Builder b(errors);
        std::vector<GameObject*> roots;
        // Held past DestroyImmediate, so the trial objects are gone before the build phase ends.
        auto guard = w.BeginBuild();
        // The scene first, then its includes depth first, which is the order Build uses.
        std::vector<const SceneFile*> parts;
        std::function<void(const SceneFile&)> collect = [&](const SceneFile& f) {
            parts.push_back(&f);
            for (const auto& inc : f.includes) collect(*inc);
        };
        collect(*sf);
        for (const SceneFile* f : parts) {
            b.ctx.file = f->file;
            ReadCtx::Scope s(b.ctx, "objects");
            const Json& objs = f->json["objects"];
            for (size_t k = 0; k < objs.size(); ++k) {
                ReadCtx::Scope s2(b.ctx, SceneLoader::NodeSegment(k, objs[k]));
                if (GameObject* g = b.Node(objs[k], nullptr)) roots.push_back(g);
            }
        }
        b.Finish();
        BuiltScene built{*sf, roots};
        // These run even when building reported errors, so a check must cope with nodes that were
        // left out. Templates are built afterwards and are not among the roots a check is given.
        for (auto* check : BuiltChecks()) check(built, errors);
        for (const SceneFile* f : parts) {
            if (!f->json.contains("templates")) continue;
            for (auto it = f->json["templates"].begin(); it != f->json["templates"].end(); ++it) {
                // A fresh Builder for each template, so an id used both in a template and in the
                // scene is no duplicate.
                Builder tb(errors);
                tb.ctx.file = f->file;
                tb.ctx.path = {"templates", it.key()};
                GameObject* g = tb.Node(it.value(), nullptr);
                tb.Finish();
                if (g) roots.push_back(g);
            }
        }
        w.DestroyImmediate(roots);
    }
    // Content checks run once the trial objects are gone and work from the parsed file.
    for (auto& check : Checks()) check(*sf, errors);
    return errors.size() == before;
}

}  // namespace orb
