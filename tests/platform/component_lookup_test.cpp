// Component lookups read the type registry instead of asking the C++ runtime: they must give
// dynamic_cast's answers for registered types, for subclasses without an entry of their own and for
// plain interfaces, and the per-type lists behind FindObjectsOfType must follow every change of the scene.
// activeInHierarchy keeps its answer between changes, and must drop it at each show, hide and reparent.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/GameObject.h"
#include "platform/PlatformTypes.h"
#include "platform/World.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

struct Tagged {
    virtual ~Tagged() = default;
};

class LookA : public Component {
    ORB_COMPONENT(LookA)
};
ORB_IMPLEMENT_COMPONENT(LookA, Component)
void LookA::Reflect(TypeBuilder<LookA>&) {}

class LookB : public LookA {
    ORB_COMPONENT(LookB)
};
ORB_IMPLEMENT_COMPONENT(LookB, LookA)
void LookB::Reflect(TypeBuilder<LookB>&) {}

// No entry of its own: its Type() is LookA's, so only dynamic_cast can tell it apart.
class LookC : public LookA {};

class LookD : public Component, public Tagged {
    ORB_COMPONENT(LookD)
};
ORB_IMPLEMENT_COMPONENT(LookD, Component)
void LookD::Reflect(TypeBuilder<LookD>&) {}

class ComponentLookupTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
    }
};

template <class T>
std::vector<T*> ReferenceScan(bool includeInactive) {
    std::vector<T*> out;
    for (Component* c : World::Get().components())
        if (!c->destroying() && (includeInactive || c->isActiveAndEnabled()))
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

template <class T>
void ExpectSameAsDynamicCast(const char* what) {
    SCOPED_TRACE(what);
    for (Component* c : World::Get().components()) {
        EXPECT_EQ(ComponentCast<T>(c), dynamic_cast<T*>(c)) << c->gameObject()->name;
        EXPECT_EQ(ComponentCast<T>(static_cast<const Component*>(c)), dynamic_cast<const T*>(c));
        EXPECT_EQ(c->gameObject()->template GetComponent<T>() != nullptr,
                  [&] {
                      for (const auto& k : c->gameObject()->components())
                          if (!k->destroying() && dynamic_cast<T*>(k.get())) return true;
                      return false;
                  }());
    }
    for (bool inactive : {false, true}) {
        EXPECT_EQ(World::Get().FindObjectsOfType<T>(inactive), ReferenceScan<T>(inactive)) << "includeInactive " << inactive;
        std::vector<T*> all = ReferenceScan<T>(inactive);
        EXPECT_EQ(World::Get().FindObjectOfType<T>(inactive), all.empty() ? nullptr : all.front());
    }
}

void ExpectEveryQueryAsDynamicCast(const char* when) {
    SCOPED_TRACE(when);
    ExpectSameAsDynamicCast<Component>("Component");
    ExpectSameAsDynamicCast<Transform>("Transform");
    ExpectSameAsDynamicCast<RectTransform>("RectTransform");
    ExpectSameAsDynamicCast<Image>("Image");
    ExpectSameAsDynamicCast<LookA>("LookA");
    ExpectSameAsDynamicCast<LookB>("LookB");
    ExpectSameAsDynamicCast<LookC>("LookC, no entry of its own");
    ExpectSameAsDynamicCast<LookD>("LookD");
    ExpectSameAsDynamicCast<Tagged>("an interface");
}

TEST_F(ComponentLookupTest, AnswersAsDynamicCastThroughAddHideAndDestroy) {
    World& w = World::Get();
    GameObject* a = w.CreateObject("a");
    a->AddComponent<LookA>();
    a->AddComponent<LookB>();
    GameObject* b = w.CreateObject("b", a->transform(), true);
    b->AddComponent<LookC>();
    b->AddComponent<Image>();
    GameObject* c = w.CreateObject("c");
    c->AddComponent<LookD>();
    c->AddComponent<LookA>()->SetEnabled(false);
    ExpectEveryQueryAsDynamicCast("built");

    // Each list is made on first use and must follow the scene from then on.
    w.CreateObject("d", c->transform())->AddComponent<LookB>();
    b->AddComponent<LookA>();
    ExpectEveryQueryAsDynamicCast("components added after the lists were made");

    a->SetActive(false);
    ExpectEveryQueryAsDynamicCast("a hidden subtree");
    a->SetActive(true);

    w.Destroy(c->GetComponent<LookD>());
    w.Destroy(b);
    ExpectEveryQueryAsDynamicCast("destroyed, the frame not yet over");
    Frames(1);
    ExpectEveryQueryAsDynamicCast("after the frame");

    // Freed components must not linger in a list (ASan would see the stale pointer read).
    w.Clear();
    ExpectEveryQueryAsDynamicCast("cleared");
    w.CreateObject("e")->AddComponent<LookC>();
    ExpectEveryQueryAsDynamicCast("a new scene");
}

bool ActiveByWalk(const GameObject* g) {
    for (const Transform* t = g->transform(); t; t = t->parent())
        if (!t->gameObject()->activeSelf()) return false;
    return true;
}

TEST_F(ComponentLookupTest, ActiveInHierarchyFollowsEveryShowHideReparentAndDestroy) {
    World& w = World::Get();
    GameObject* root = w.CreateObject("root");
    GameObject* mid = w.CreateObject("mid", root->transform());
    GameObject* leaf = w.CreateObject("leaf", mid->transform());
    GameObject* other = w.CreateObject("other");
    GameObject* doomed = w.CreateObject("doomed");
    w.CreateObject("orphan", doomed->transform());  // goes with its parent
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"hide the root", [&] { root->SetActive(false); }},
        {"hide the middle too", [&] { mid->SetActive(false); }},
        {"show the root", [&] { root->SetActive(true); }},
        {"show the middle", [&] { mid->SetActive(true); }},
        {"hide the other root", [&] { other->SetActive(false); }},
        {"move the leaf under it", [&] { leaf->transform()->SetParent(other->transform()); }},
        {"move the middle under the leaf", [&] { mid->transform()->SetParent(leaf->transform(), false); }},
        {"make the leaf a root", [&] { leaf->transform()->SetParent(nullptr); }},
        {"hide the doomed parent", [&] { doomed->SetActive(false); }},
        {"destroy it", [&] { w.Destroy(doomed); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        for (GameObject* g : w.objects()) (void)g->activeInHierarchy();  // answers kept from before the step
        step();
        for (GameObject* g : w.objects()) EXPECT_EQ(g->activeInHierarchy(), ActiveByWalk(g)) << g->name;
    }
    Frames(1);
    for (GameObject* g : w.objects()) EXPECT_EQ(g->activeInHierarchy(), ActiveByWalk(g)) << g->name;
}

}  // namespace
}  // namespace orb::test
