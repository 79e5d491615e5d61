#pragma once
// Scene files: JSON object trees (the format is described in docs/engine.md). A node:
//   { "id": "board", "name": "Board", "tag": "Area", "layer": "Ignore Raycast" | 2, "active": true,
//     "position": [x,y,z], "rotation": [ex,ey,ez], "scale": [x,y,z],            (local; rotation in degrees)
//     "components": { "TypeName": { "field": value, ... }, ... },
//     "children": [ node, ... ], "comment": "..." }
// A node with "template": "Name" is that template of the same file with the node's keys merged over
// it (objects merge key by key, arrays and values replace, null removes); Parse expands them, so
// everything after it sees plain nodes. Errors name a node by index with its id or name beside it:
// "game.json: /objects/7[Magnets]/children/3[magnet3]/components/Magnet/enabled: ...".
// A file: { "scene": "game", "settings": { "fixedTimestep": 0.02, "gravity": [0,-9.81,0] },
//           "objects": [ node, ... ], "templates": { "Name": node, ... },
//           "include": [ "game_menus.json", ... ] }
// Included files (beside the including file) add their objects after the file's own, in order, and
// their templates; ids resolve across all of them. This lets each screen live in its own file.
// References to objects are strings: a node's "id" from the same file, a path "/Root/Child", or "."
// for the node's own object.
// Inside a template, ids refer to the template's own nodes first.
#include <memory>
#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Reflect.h"

namespace orb {

class Transform;

struct SceneFile {
    std::string file;
    Json json;
    std::vector<std::shared_ptr<SceneFile>> includes;
    float fixedTimestep = 0.02f;
    Vec3 gravity{0, -9.81f, 0};
};

// What a content check sees: the scene's own objects as built from the files (nothing woken, so the
// fields are the file's), roots in file order, the including file's before its includes'. Templates
// are not among them. Valid only during the check.
struct BuiltScene {
    const SceneFile& scene;
    std::vector<GameObject*> roots;
    // Every component of type T on the roots and their descendants, depth first.
    template <class T>
    std::vector<T*> All() const {
        std::vector<T*> out;
        for (GameObject* r : roots)
            for (T* c : r->template GetComponentsInChildren<T>(true)) out.push_back(c);
        return out;
    }
};

class SceneLoader {
public:
    // Parses and checks the top level; errors name the file.
    static std::shared_ptr<SceneFile> Parse(const std::string& file, std::vector<std::string>& errors);
    static std::shared_ptr<SceneFile> ParseText(const std::string& text, const std::string& file, std::vector<std::string>& errors);
    // Builds the file's objects into the world (inactive while building, then activated in order).
    static bool Build(const SceneFile& scene, std::vector<std::string>& errors);
    // Builds one node tree (templates, clones). `extraResolve` handles refs that are not ids of the tree.
    static GameObject* BuildTree(const Json& node, Transform* parent, const std::string& file, const std::string& jsonPath,
                                 std::vector<std::string>& errors);
    // Writes an object tree as a node. With `localIds`, references inside the tree are written as
    // "#k" (k = pre-order index) and references outside as "@index:gen", which BuildTree understands.
    static Json WriteTree(const GameObject* root, bool localIds);
    // Component fields of one object as JSON (snapshot form: references as paths).
    static Json WriteComponents(const GameObject* g, WriteCtx& ctx);
    // Checks a file without keeping anything: parse, build in isolation, destroy. Also runs the
    // registered content checks.
    static bool Validate(const std::string& file, std::vector<std::string>& errors);
    // A check of the file as written (its JSON).
    static void AddContentCheck(std::function<void(const SceneFile&, std::vector<std::string>&)> check);
    // A check of the objects the file builds, reading their typed fields. Adding the same function
    // twice keeps one.
    static void AddBuiltCheck(void (*check)(const BuiltScene&, std::vector<std::string>&));
    static int LayerFromName(const std::string& name);  // -1 if unknown
    // A node's path segment: its index, with its id (or else its name) beside it, so an error in a
    // long array names the node a designer knows: /objects/4[Magnets]/children/3[magnet3].
    static std::string NodeSegment(size_t index, const Json& node);
    // Finds a template in the file or its includes.
    static const Json* FindTemplate(const SceneFile& f, const std::string& name);

private:
    static bool LoadIncludes(SceneFile& sf, std::vector<std::string>& errors, int depth);
    static std::shared_ptr<SceneFile> ParseAt(const std::string& file, std::vector<std::string>& errors, int depth);
};

}  // namespace orb
