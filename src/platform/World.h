#pragma once
// The live scene: owns every game object, applies deferred structural changes at the end of
// the frame, and dispatches the component lifecycle.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Reflect.h"

namespace orb {

struct SceneFile;

class World {
public:
    static World& Get();

    // Creates an active, empty object (root unless a parent is given). Awake/OnEnable of components
    // added later run as they are added, if the object is active in the hierarchy.
    GameObject* CreateObject(const std::string& name, Transform* parent = nullptr, bool rect = false);

    // Deep copy; references inside the original's subtree point to the copy's objects, others stay.
    GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
    GameObject* Instantiate(const Template& tmpl, Transform* parent = nullptr);
    GameObject* Instantiate(const Template& tmpl, Vec3 position, Quat rotation, Transform* parent = nullptr);

    // Takes effect at the end of the current frame; the object and its children are gone after that.
    void Destroy(GameObject* g);
    void Destroy(Component* c);
    void DontDestroyOnLoad(GameObject* g);

    // Scenes: index -> file, from the build list given at start-up.
    void SetBuildScenes(std::vector<std::string> files);
    const std::vector<std::string>& BuildScenes() const { return buildScenes_; }
    int ActiveSceneIndex() const { return activeScene_; }
    // Loads immediately (start-up and tests). Returns false with errors on bad data.
    bool LoadSceneNow(int buildIndex, std::vector<std::string>* errors = nullptr);
    bool LoadSceneFile(const std::string& file, std::vector<std::string>* errors = nullptr);
    // Reload requested by the game: applied at the end of the frame. Everything not marked to
    // survive is destroyed and the scene file is built again.
    void LoadScene(int buildIndex);
    bool reloadPending() const { return pendingScene_ >= 0; }

    // Finding
    GameObject* FindByPath(const std::string& path) const;  // "/Root/Child"
    GameObject* FindBySceneId(const std::string& id) const;
    GameObject* FindWithTag(const std::string& tag) const;   // active only
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : Candidates<T>())
            if (!c->destroying_)
                if (auto* t = ComponentCast<T>(c); t && (includeInactive || c->isActiveAndEnabled())) out.push_back(t);
        return out;
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (Component* c : Candidates<T>())
            if (!c->destroying_)
                if (auto* t = ComponentCast<T>(c); t && (includeInactive || c->isActiveAndEnabled())) return t;
        return nullptr;
    }
    // Live components of the type or one derived from it, in creation order (destroying ones
    // included): components() narrowed once per change of the component list.
    const std::vector<Component*>& ComponentsOfType(const TypeInfo& type) const;
    // Changes whenever a component is added or removed (for caches of what objects carry).
    uint64_t componentsVersion() const { return componentsVersion_; }
    // Every live object and component in creation order.
    const std::vector<GameObject*>& objects() const { return objects_; }
    const std::vector<Component*>& components() const { return components_; }
    std::vector<GameObject*> Roots() const;

    // Lifecycle driving, called by the frame loop.
    void RunPendingStarts();
    void RunFixedUpdate();
    void RunUpdate();
    // Destroys what was queued, then applies a pending reload.
    void EndOfFrame();
    // Destroys everything (shutdown and tests).
    void Clear();

    // Template trees from the loaded scene file, by name.
    const Json* FindTemplate(const std::string& name) const;

    // Called after a scene (re)load has built its objects.
    std::function<void(int buildIndex)> onSceneLoaded;

    // While a build guard lives, new components are not woken: fields and references are set first,
    // then ActivateBuilt wakes them in creation order.
    struct BuildGuard {
        World* w;
        ~BuildGuard() { --w->building_; }
    };
    BuildGuard BeginBuild() { ++building_; return BuildGuard{this}; }
    void ActivateBuilt(const std::vector<GameObject*>& created);
    // Immediate destruction without callbacks' deferral (failed builds, validation, shutdown).
    void DestroyImmediate(GameObject* g);
    void DestroyImmediate(const std::vector<GameObject*>& roots);  // disjoint subtrees, in one pass
    const std::shared_ptr<SceneFile>& sceneFile() const { return sceneFile_; }

    // Internal: used by GameObject/Component
    void OnActiveChanged(GameObject* g);
    void OnComponentAdded(Component* c);
    void OnEnabledChanged(Component* c);

private:
    World() = default;
    template <class T>
    const std::vector<Component*>& Candidates() const {
        if constexpr (HasOwnTypeEntry<T>) return ComponentsOfType(T::StaticType());
        else return components_;
    }
    struct TypeList {
        uint64_t version = 0;
        std::vector<Component*> list;
    };
    uint64_t componentsVersion_ = 1;  // bumped on every change of components_
    mutable std::unordered_map<const TypeInfo*, TypeList> byType_;
    void DestroyNow(GameObject* g);
    void DestroyNow(const std::vector<GameObject*>& roots);
    void DestroyComponentNow(Component* c);
    void Propagate(GameObject* g, bool parentActive);
    void Activate(Component* c);
    void Deactivate(Component* c);
    void Compact();
    static void MarkDestroying(GameObject* g);

    std::vector<GameObject*> objects_;
    std::vector<std::unique_ptr<GameObject>> owned_;
    std::vector<Component*> components_;
    std::vector<Ref<GameObject>> destroyQueue_;
    std::vector<Ref<Component>> destroyCompQueue_;
    std::vector<std::string> buildScenes_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    uint64_t nextOrder_ = 1;
    bool dirty_ = false;
    int building_ = 0;
    void Walk(GameObject* g, bool active, bool root);
    std::shared_ptr<SceneFile> sceneFile_;
    friend class SceneLoader;
    friend class GameObject;
};

}  // namespace orb
