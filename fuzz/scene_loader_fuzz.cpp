// Scene files from untrusted bytes: parse, build into the world, instantiate what was built and
// every template, then clear. Beyond the sanitizers it traps when a failed build leaves objects
// behind, when a failure gives no error, or when a built object cannot be rebuilt from its own
// serialised form (what Instantiate relies on).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Mesh.h"
#include "platform/PlatformTypes.h"
#include "platform/SceneLoader.h"
#include "platform/World.h"
#if defined(ORB_FUZZ_GAME_TYPES)
#include "game/GameTypes.h"
#endif

namespace fs = std::filesystem;

namespace orb {

// Every kind of field the loader can meet, so inputs reach each codec and the reference fixups.
enum class ProbeMode { Off, On, Auto };

struct ProbeRow {
    int n = 0;
    Ref<GameObject> target;
    std::vector<Ref<Transform>> chain;
    static void Reflect(RecordBuilder<ProbeRow>& b) { b.Field("n", &ProbeRow::n).Field("target", &ProbeRow::target).Field("chain", &ProbeRow::chain); }
};

class Probe : public Component {
    ORB_COMPONENT(Probe)
public:
    int i = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    std::string s;
    Vec2 v2;
    Vec3 v3;
    Color color;
    Quat q;
    ProbeMode mode = ProbeMode::Off;
    std::vector<int> ints;
    std::vector<std::vector<float>> grid;
    Ref<GameObject> object;
    Ref<Transform> parentRef;
    Ref<MeshFilter> mesh;
    Ref<Probe> other;
    std::vector<Ref<GameObject>> objects;
    ProbeRow row;
    std::vector<ProbeRow> rows;
    Template tmpl;
    Sprite sprite;
    float Scaled() const { return f * 2; }
    void SetScaled(float v) { f = v / 2; }
};

ORB_IMPLEMENT_COMPONENT(Probe, Component)
void Probe::Reflect(TypeBuilder<Probe>& t) {
    t.Field("i", &Probe::i).Field("f", &Probe::f).Field("d", &Probe::d).Field("b", &Probe::b).Field("s", &Probe::s);
    t.Field("v2", &Probe::v2).Field("v3", &Probe::v3).Field("color", &Probe::color).Field("q", &Probe::q);
    t.Field("mode", &Probe::mode).Field("ints", &Probe::ints).Field("grid", &Probe::grid);
    t.Field("object", &Probe::object).Field("parentRef", &Probe::parentRef).Field("mesh", &Probe::mesh);
    t.Field("other", &Probe::other).Field("objects", &Probe::objects).Field("row", &Probe::row).Field("rows", &Probe::rows);
    t.Field("tmpl", &Probe::tmpl).Field("sprite", &Probe::sprite).Property("scaled", &Probe::Scaled, &Probe::SetScaled);
}

}  // namespace orb

namespace {

using namespace orb;

std::string g_dir;

void Write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(g_dir + "/" + name).parent_path());
    std::ofstream(g_dir + "/" + name, std::ios::binary | std::ios::trunc) << text;
}

// Files an input may include by name: ids and templates across files, a self-include, bad JSON.
void WriteIncludable() {
    Write("part.json", R"({"objects":[{"id":"p1","name":"Part","components":{"Probe":{"object":"root","objects":["p1","/Part"]}},
        "children":[{"id":"p2","name":"Child"}]}],"templates":{"PartT":{"name":"T","components":{"Probe":{"object":"p1"}}}}})");
    Write("loop.json", R"({"objects":[],"include":["loop.json"]})");
    Write("broken.json", R"({"objects":[{"name": )");
    Write("sub/inner.json", R"({"objects":[{"id":"inner","name":"Inner","components":{"MeshFilter":{"mesh":"box"}}}]})");
}

[[noreturn]] void Fail(const char* what, const std::vector<std::string>& errors) {
    std::fprintf(stderr, "scene_loader_fuzz: %s\n", what);
    for (const auto& e : errors) std::fprintf(stderr, "  %s\n", e.c_str());
    std::abort();
}

void CheckBuild(bool ok, size_t errorsBefore, const std::vector<std::string>& errors, size_t objectsBefore) {
    if (!ok && errors.size() == errorsBefore) Fail("build failed without an error", errors);
    if (ok && errors.size() != errorsBefore) Fail("build succeeded with errors", errors);
    if (!ok && World::Get().objects().size() != objectsBefore) Fail("failed build left objects in the world", errors);
}

// Instantiate's path: serialise with local ids, build again; that must never fail.
void RoundTrip(GameObject* root) {
    Json node = SceneLoader::WriteTree(root, true);
    std::vector<std::string> errors;
    if (!SceneLoader::BuildTree(node, nullptr, "roundtrip", "", errors)) Fail("a built object does not rebuild from its own tree", errors);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterPlatformTypes();
#if defined(ORB_FUZZ_GAME_TYPES)
    RegisterGameTypes();
#endif
    TypeRegistry::Add(Probe::StaticType());
    MeshLibrary::Register("box", [] { return Mesh{}; });
    char tmpl[] = "/tmp/orb_scene_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_dir = tmpl;
    WriteIncludable();
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    std::shared_ptr<SceneFile> sf;
    // Includes are read from disk beside the including file; everything else stays in memory.
    if (text.find("\"include\"") == std::string::npos) {
        sf = SceneLoader::ParseText(text, "fuzz.json", errors);
    } else {
        Write("main.json", text);
        sf = SceneLoader::Parse(g_dir + "/main.json", errors);
    }
    World& w = World::Get();
    if (!sf) {
        if (errors.empty()) Fail("parse failed without an error", errors);
        return 0;
    }
    size_t before = errors.size();
    bool ok = SceneLoader::Build(*sf, errors);
    CheckBuild(ok, before, errors, 0);
    if (ok) {
        for (GameObject* root : w.Roots()) RoundTrip(root);
        // Templates are built on demand by name, as Instantiate(Template) does.
        std::vector<std::pair<const SceneFile*, std::string>> templates;
        std::vector<const SceneFile*> files{sf.get()};
        for (size_t k = 0; k < files.size(); ++k) {
            for (const auto& inc : files[k]->includes) files.push_back(inc.get());
            if (files[k]->json.contains("templates"))
                for (auto it = files[k]->json["templates"].begin(); it != files[k]->json["templates"].end(); ++it)
                    templates.push_back({files[k], it.key()});
        }
        for (const auto& [file, name] : templates) {
            const Json* node = SceneLoader::FindTemplate(*sf, name);
            if (!node) Fail("a listed template is not found by name", errors);
            size_t objects = w.objects().size(), e0 = errors.size();
            GameObject* g = SceneLoader::BuildTree(*node, nullptr, file->file, "templates/" + name, errors);
            CheckBuild(g != nullptr, e0, errors, objects);
        }
    }
    w.Clear();
    return 0;
}
