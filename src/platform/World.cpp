/*
 * Keeps the registry of game objects and components, and drives their life from creation through
 * Awake, OnEnable, Start and the updates to destruction. The world owns the objects, while flat
 * lists in creation order serve the per-frame loops and lookups. While building_ is above zero
 * activation is held back, and ActivateBuilt does it for a finished batch. Destroy and LoadScene
 * only queue work, which EndOfFrame carries out by way of DestroyNow and LoadSceneNow. Adding or
 * removing a component bumps componentsVersion_, which tells the per-type lists to refill.
 */
#include "platform/World.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/SceneLoader.h"

namespace orb {

World& World::Get() {
    static World w;
    return w;
}

GameObject* World::CreateObject(const std::string& name, Transform* parent, bool rect) {
    auto g = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = g.get();
    raw->name = name;
    raw->order_ = nextOrder_++;
    owned_.push_back(std::move(g));
    objects_.push_back(raw);
    std::unique_ptr<Component> t;
    const TypeInfo* rt = rect ? TypeRegistry::Find("RectTransform") : nullptr;
    // Without a registered RectTransform that can be created, the object gets a plain Transform.
    if (rt && rt->create) t = rt->create();
    else t = std::make_unique<Transform>();
    raw->transform_ = static_cast<Transform*>(t.get());
    {
        // The transform must be in place before anything can look at the hierarchy.
        ++building_;
        // Attached with building_ raised, so OnComponentAdded registers the transform but does not
        // activate it before it has its parent.
        raw->Attach(std::move(t));
        --building_;
    }
    if (parent) raw->transform_->SetParent(parent, false);
    // Activation waits until after SetParent, because whether the object is active depends on its
    // ancestors too.
    if (!building_ && raw->activeInHierarchy()) Activate(raw->transform_);
    return raw;
}

void World::OnComponentAdded(Component* c) {
    c->order_ = nextOrder_++;
    components_.push_back(c);
    ++componentsVersion_;
    if (!building_ && c->gameObject_->activeInHierarchy()) Activate(c);
}

// Brings a component as far as its state allows, and may be called repeatedly. Awake runs once and
// does not need enabled_; OnEnable does. Each flag is set before its callback, so a nested call
// cannot run the same callback twice.
void World::Activate(Component* c) {
    if (c->destroying_ || !c->gameObject_->activeInHierarchy()) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        // Awake may have destroyed the component or switched its object off, in which case
        // OnEnable must not follow.
        if (c->destroying_ || !c->gameObject_->activeInHierarchy()) return;
    }
    if (c->enabled_ && !c->enableCalled_) {
        c->enableCalled_ = true;
        c->OnEnable();
    }
}

// Pairs OnDisable with an earlier OnEnable; a component that was not enabled hears nothing.
void World::Deactivate(Component* c) {
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
    }
}

// Ignored while building, as ActivateBuilt reads the final enabled_ values afterwards.
void World::OnEnabledChanged(Component* c) {
    if (building_) return;
    if (c->enabled_) Activate(c);
    else Deactivate(c);
}

// Applies an activity change to a subtree, parents before children. The root skips the activeSelf_
// test because its own flag is what changed and may now be false.
void World::Walk(GameObject* g, bool active, bool root) {
    if (!root && !g->activeSelf_) return;  // its subtree is inactive either way
    if (!active) ++g->deactivations_;
    // Copies: callbacks may add components or children.
    std::vector<Component*> comps;
    for (auto& c : g->components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (active) Activate(c);
        else Deactivate(c);
    }
    std::vector<Transform*> kids = g->transform_->children_;
    for (Transform* t : kids) Walk(t->gameObject_, active, false);
}

void World::OnActiveChanged(GameObject* g) {
    if (building_) return;
    // Passes the effective state, so an object switched on beneath an inactive parent is not
    // activated.
    Walk(g, g->activeInHierarchy(), true);
}

void World::ActivateBuilt(const std::vector<GameObject*>& created) {
    for (GameObject* g : created) {
        // Checked per object, since the Awake of an earlier one may have destroyed or deactivated
        // this one.
        if (g->destroying_ || !g->activeInHierarchy()) continue;
        std::vector<Component*> comps;
        for (auto& c : g->components_) comps.push_back(c.get());
        for (Component* c : comps) Activate(c);
    }
}

// Copies by writing the original out as a scene tree and building a new object from it. Build
// errors are printed, and the copy is still returned if there is one.
GameObject* World::Instantiate(GameObject* original, Transform* parent) {
    if (!original) return nullptr;
    Json node = SceneLoader::WriteTree(original, true);
    std::vector<std::string> errors;
    GameObject* g = SceneLoader::BuildTree(node, parent, "instantiate", "", errors);
    for (auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (g) {
        g->name = original->name + "(Clone)";
        if (!parent) {
            // A root copy keeps the original's world pose.
            g->transform_->SetLocalPosition(original->transform_->position());
            g->transform_->SetLocalRotation(original->transform_->rotation());
            g->transform_->SetLocalScale(original->transform_->lossyScale());
        }
    }
    return g;
}

GameObject* World::Instantiate(const Template& tmpl, Transform* parent) {
    const Json* node = FindTemplate(tmpl.name);
    if (!node) {
        std::fprintf(stderr, "no template \"%s\" in the loaded scene\n", tmpl.name.c_str());
        return nullptr;
    }
    std::vector<std::string> errors;
    GameObject* g = SceneLoader::BuildTree(*node, parent, sceneFile_ ? sceneFile_->file : "", "templates/" + tmpl.name, errors);
    for (auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (g) g->name += "(Clone)";
    return g;
}

GameObject* World::Instantiate(const Template& tmpl, Vec3 position, Quat rotation, Transform* parent) {
    GameObject* g = Instantiate(tmpl, parent);
    if (g) {
        // Set after parenting and in world space, so the result does not depend on the parent's
        // pose.
        g->transform_->SetPosition(position);
        g->transform_->SetRotation(rotation);
    }
    return g;
}

// Null while no scene file is loaded, which includes the time after Clear.
const Json* World::FindTemplate(const std::string& name) const {
    return sceneFile_ ? SceneLoader::FindTemplate(*sceneFile_, name) : nullptr;
}

// Flags the whole subtree. It must not stop at an object already flagged, because Destroy flags
// only the object it is given and leaves its components and children to this call.
void World::MarkDestroying(GameObject* g) {
    g->destroying_ = true;
    for (auto& c : g->components_) c->destroying_ = true;
    for (Transform* t : g->transform_->children_) MarkDestroying(t->gameObject_);
}

void World::Destroy(GameObject* g) {
    if (!g || g->destroying_) return;
    destroyQueue_.push_back(g);
    // Flags are set at once so that lookups skip it, but callbacks still see a whole object this frame.
    g->destroying_ = true;
}

void World::Destroy(Component* c) {
    if (!c || c->destroying_) return;
    // An object cannot exist without its transform, so destroying the transform destroys the
    // object.
    if (c == c->gameObject_->transform_) {
        Destroy(c->gameObject_);
        return;
    }
    c->destroying_ = true;
    destroyCompQueue_.push_back(c);
}

void World::DontDestroyOnLoad(GameObject* g) {
    if (!g) return;
    // Only roots survive a reload; marking a child marks its root, as mainstream engines do.
    while (g->transform_->parent_) g = g->transform_->parent_->gameObject_;
    g->dontDestroyOnLoad_ = true;
}

void World::DestroyNow(GameObject* g) { DestroyNow(std::vector<GameObject*>{g}); }

// Any number of subtrees in one pass over the world's lists: destroying them one by one costs
// a pass each, which a scene file with many thousands of objects turns into a hang.
void World::DestroyNow(const std::vector<GameObject*>& roots) {
    std::vector<GameObject*> sub;
    std::unordered_set<const GameObject*> dead;
    std::function<void(GameObject*)> collect = [&](GameObject* o) {
        // Roots may repeat or lie inside one another; the set lets each object in once. Parents
        // enter sub before their children.
        if (!dead.insert(o).second) return;
        sub.push_back(o);
        for (Transform* t : o->transform_->children_) collect(t->gameObject_);
    };
    for (GameObject* g : roots) collect(g);
    for (GameObject* g : roots) MarkDestroying(g);
    // Children first lose enable, then everyone hears OnDestroy, then memory goes.
    for (GameObject* o : sub)
        for (auto& c : o->components_) Deactivate(c.get());
    for (GameObject* o : sub)
        for (auto& c : o->components_) c->OnDestroy();
    for (GameObject* g : roots) {
        Transform* parent = g->transform_->parent_;
        // Only a root whose parent survives needs unlinking; otherwise the parent's child list
        // goes with it.
        if (!parent || dead.count(parent->gameObject_)) continue;
        auto& sib = parent->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), g->transform_), sib.end());
        g->transform_->parent_ = nullptr;
        GameObject::ActivityChanged();
    }
    // Must come before any memory is freed, because the test reads each component's owner.
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [](Component* c) { return c->gameObject_->destroying_; }),
                      components_.end());
    ++componentsVersion_;
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [&](GameObject* o) { return dead.count(o) != 0; }),
                   objects_.end());
    std::unordered_map<const GameObject*, std::unique_ptr<GameObject>*> slots;
    for (auto& u : owned_)
        if (dead.count(u.get())) slots[u.get()] = &u;
    // Delete children before parents so no transform points at freed memory while it goes.
    for (auto it = sub.rbegin(); it != sub.rend(); ++it) {
        GameObject* o = *it;
        auto pos = slots.find(o);
        if (pos != slots.end()) {
            // Components go before their object, transform last.
            auto& comps = o->components_;
            while (comps.size() > 1) comps.pop_back();
            // What remains is the transform, which CreateObject attaches before any other
            // component.
            comps.clear();
            pos->second->reset();
        }
    }
    // The resets above leave empty entries in place, so the addresses held in slots stay valid
    // until this compaction.
    owned_.erase(std::remove(owned_.begin(), owned_.end(), nullptr), owned_.end());
}

// Frees the component, so c is dangling on return. It leaves components_ first, keeping the update
// loops from meeting a freed pointer.
void World::DestroyComponentNow(Component* c) {
    Deactivate(c);
    c->OnDestroy();
    components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
    ++componentsVersion_;
    auto& comps = c->gameObject_->components_;
    comps.erase(std::remove_if(comps.begin(), comps.end(), [&](const std::unique_ptr<Component>& u) { return u.get() == c; }),
                comps.end());
}

// Skips the queue: the object and its subtree are freed before this returns.
void World::DestroyImmediate(GameObject* g) {
    if (!g) return;
    DestroyNow(g);
}

void World::DestroyImmediate(const std::vector<GameObject*>& roots) { DestroyNow(roots); }

void World::EndOfFrame() {
    // Destruction callbacks may queue more; drain until quiet.
    for (int guard = 0; guard < 100 && (!destroyQueue_.empty() || !destroyCompQueue_.empty()); ++guard) {
        // Each pass takes the queues away first, so callbacks append to empty ones. A null handle
        // is an entry freed earlier, such as a child queued along with its parent.
        auto comps = std::move(destroyCompQueue_);
        destroyCompQueue_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) DestroyComponentNow(c);
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : objs)
            if (GameObject* g = r.get()) DestroyNow(g);
    }
    if (pendingScene_ >= 0) {
        int idx = pendingScene_;
        // Cleared before loading, so a LoadScene call made by a callback during the switch is kept
        // for the next EndOfFrame.
        pendingScene_ = -1;
        for (EngineSystem* s : Engine::Get().systems()) s->SceneUnloading();
        for (GameObject* g : Roots())
            if (!g->dontDestroyOnLoad_) DestroyNow(g);
        std::vector<std::string> errors;
        if (!LoadSceneNow(idx, &errors))
            for (auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    }
}

// Unlike a scene change, this also destroys roots marked dontDestroyOnLoad_.
void World::Clear() {
    // What the teardown's callbacks create goes too; a callback that creates on every pass would
    // never let the world end, so the passes are few.
    for (int pass = 0; pass < 4 && !objects_.empty(); ++pass) DestroyNow(Roots());
    destroyQueue_.clear();
    destroyCompQueue_.clear();
    pendingScene_ = -1;
    activeScene_ = -1;
    sceneFile_.reset();
}

std::vector<GameObject*> World::Roots() const {
    std::vector<GameObject*> r;
    for (GameObject* g : objects_)
        if (!g->transform_->parent_) r.push_back(g);
    return r;
}

void World::SetBuildScenes(std::vector<std::string> files) { buildScenes_ = std::move(files); }

// Adds the file's objects without removing existing ones. A parse failure returns before anything
// changes, whereas a failed Build still notifies the systems and onSceneLoaded, then returns
// false.
bool World::LoadSceneFile(const std::string& file, std::vector<std::string>* errors) {
    std::vector<std::string> local;
    std::vector<std::string>& errs = errors ? *errors : local;
    auto sf = SceneLoader::Parse(file, errs);
    if (!sf) return false;
    // Stored before Build, so template lookups made during it use the new file.
    sceneFile_ = sf;
    Time::fixedDeltaTime = sf->fixedTimestep;
    bool ok = SceneLoader::Build(*sf, errs);
    for (EngineSystem* s : Engine::Get().systems()) s->SceneLoaded();
    if (onSceneLoaded) onSceneLoaded(activeScene_);
    return ok;
}

bool World::LoadSceneNow(int buildIndex, std::vector<std::string>* errors) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildScenes_.size())) {
        if (errors) errors->push_back("no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    // Set before the load because LoadSceneFile passes it to onSceneLoaded; it keeps this value
    // even if the load fails.
    activeScene_ = buildIndex;
    return LoadSceneFile(buildScenes_[buildIndex], errors);
}

// Takes effect in EndOfFrame. With several calls in one frame the last index wins.
void World::LoadScene(int buildIndex) {
    EventLog::Record("reload", {{"index", buildIndex}});
    pendingScene_ = buildIndex;
}

// For "/Board/Slot" the root name is "Board" and "Slot" is looked up beneath it. Roots may share a
// name, so the search moves on when one lacks the rest of the path. Inactive roots count too.
GameObject* World::FindByPath(const std::string& path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    size_t slash = path.find('/', 1);
    std::string root = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    for (GameObject* g : objects_) {
        if (g->transform_->parent_ || g->destroying_ || g->name != root) continue;
        if (slash == std::string::npos) return g;
        if (Transform* t = g->transform_->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

GameObject* World::FindBySceneId(const std::string& id) const {
    for (GameObject* g : objects_)
        if (!g->destroying_ && g->sceneId == id) return g;
    return nullptr;
}

// Unlike the path and id lookups, this skips inactive objects.
GameObject* World::FindWithTag(const std::string& tag) const {
    for (GameObject* g : objects_)
        if (!g->destroying_ && g->tag == tag && g->activeInHierarchy()) return g;
    return nullptr;
}

// Refills the cached list only when a component was added or removed since the last call for this
// type. The reference points into the cache, so a later call may change its contents. Disabled
// components and those awaiting destruction are included.
const std::vector<Component*>& World::ComponentsOfType(const TypeInfo& type) const {
    TypeList& t = byType_[&type];
    if (t.version != componentsVersion_) {
        t.list.clear();
        for (Component* c : components_)
            if (c->Type().IsA(type)) t.list.push_back(c);
        t.version = componentsVersion_;
    }
    return t.list;
}

void World::RunPendingStarts() {
    // The size is read again on every turn, so components added by a Start can start in this same
    // pass. Disabled ones stay pending until a later pass finds them enabled.
    for (size_t k = 0; k < components_.size(); ++k) {
        Component* c = components_[k];
        if (!c->started_ && c->awoken_ && !c->destroying_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            c->Start();
        }
    }
}

void World::RunFixedUpdate() {
    size_t n = components_.size();
    // n keeps components added by a callback out of this pass; the second bound covers a list that
    // shrank through immediate destruction.
    for (size_t k = 0; k < n && k < components_.size(); ++k) {
        Component* c = components_[k];
        if (c->started_ && !c->destroying_ && c->WantsFixedUpdate() && c->isActiveAndEnabled()) c->FixedUpdate();
    }
}

void World::RunUpdate() {
    size_t n = components_.size();
    for (size_t k = 0; k < n && k < components_.size(); ++k) {
        Component* c = components_[k];
        // started_ ensures that Start has been called before the first Update.
        if (c->started_ && !c->destroying_ && c->isActiveAndEnabled()) c->Update();
    }
}

}  // namespace orb
