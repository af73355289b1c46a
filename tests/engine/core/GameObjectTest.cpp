#include "engine/core/GameObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {
namespace {

std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// Knows whether its last hook left it enabled; an action may run once inside its next hook.
class ActivityWatch : public Component {
    ENGINE_COMPONENT(ActivityWatch, Component)
public:
    bool enabledNow = false;
    std::function<void()> once;
    void Awake() override { Events().push_back(gameObject()->name() + ".Awake"); }
    void OnEnable() override {
        EXPECT_FALSE(enabledNow) << gameObject()->name();
        enabledNow = true;
        Events().push_back(gameObject()->name() + ".OnEnable");
        RunOnce();
    }
    void OnDisable() override {
        EXPECT_TRUE(enabledNow) << gameObject()->name();
        enabledNow = false;
        Events().push_back(gameObject()->name() + ".OnDisable");
        RunOnce();
    }

private:
    void RunOnce() {
        if (!once) return;
        auto action = std::move(once);
        once = nullptr;
        action();
    }
};
ENGINE_REGISTER_COMPONENT(ActivityWatch)

class Activity : public ::testing::Test {
protected:
    void SetUp() override { Events().clear(); }
    GameObject* Child(GameObject* parent, const std::string& name) {
        GameObject* go = world.CreateGameObject(name, scene);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    World world;
    Scene* scene = world.sceneManager().CreateScene("S");
};

bool ModelActive(const GameObject& go) {
    const GameObject* parent = go.parentObject();
    return go.activeSelf() && (!parent || ModelActive(*parent));
}

// Bare leaves and objects with components or children, changed at random from outside and from inside
// enable/disable hooks (while a walk runs): every object's activeInHierarchy, the finds and every
// component's enabled state agree with a plain model of the tree after each step.
TEST_F(Activity, ActiveFlagsAgreeWithAPlainModelThroughChangesFromOutsideAndInsideHooks) {
    GameObject* top = world.CreateGameObject("top", scene);
    const auto tree = [top] {  // every object, clones' children too
        std::vector<GameObject*> all{top};
        for (size_t i = 0; i < all.size(); ++i) {
            for (Transform* c : all[i]->transform()->children()) all.push_back(c->gameObject());
        }
        return all;
    };
    std::mt19937 rng(11);
    const auto pick = [&] {
        const std::vector<GameObject*> all = tree();
        return all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
    };
    int made = 0;
    const auto newChild = [&](GameObject* parent) { Child(parent, "o" + std::to_string(made++)); };
    for (int i = 0; i < 24; ++i) newChild(i < 16 ? top : pick());  // long runs of bare leaves too

    // `owner`: the object whose hook runs the change, if any (it and its ancestors stay: their walks run).
    std::function<void(int, GameObject*)> change = [&](int action, GameObject* owner) {
        GameObject* go = pick();
        switch (action) {
            case 0:
                newChild(go);
                break;
            case 1:
            case 2:
                go->SetActive(!go->activeSelf());
                break;
            case 3: {
                auto* watch = go->AddComponent<ActivityWatch>();
                if (!owner && rng() % 2 == 0) {
                    const int later = static_cast<int>(rng() % 9);
                    watch->once = [&change, later, go] { change(later, go); };
                }
                break;
            }
            case 4:
                if (go != top) go->transform()->SetParent(pick()->transform(), rng() % 2 == 0);
                break;
            case 5:
                if (go != top) go->transform()->SetSiblingIndex(rng() % 4);
                break;
            case 6:
                if (auto* watch = go->GetComponent<ActivityWatch>()) world.DestroyImmediate(watch);
                break;
            case 7:
                if (go != top && tree().size() > 24 &&
                    !(owner && owner->transform()->IsChildOf(*go->transform())))
                    world.DestroyImmediate(go);
                break;
            default:
                if (go != top && tree().size() < 60) world.Instantiate(*go, pick()->transform(), false);
                break;
        }
    };

    int bareLeavesChecked = 0;
    for (int step = 0; step < 1500; ++step) {
        change(static_cast<int>(rng() % 9), nullptr);
        for (GameObject* go : tree()) {
            const bool active = ModelActive(*go);
            if (go->components().size() == 1 && go->transform()->childCount() == 0) ++bareLeavesChecked;
            ASSERT_EQ(go->activeInHierarchy(), active) << go->name() << " at step " << step;
            for (auto* watch : go->GetComponents<ActivityWatch>())
                ASSERT_EQ(watch->enabledNow, active) << go->name() << " at step " << step;
            if (step % 25 == 0) {
                GameObject* found = world.Find(go->name());
                if (active) {
                    ASSERT_NE(found, nullptr) << go->name() << " at step " << step;
                } else if (found) {
                    ASSERT_NE(found, go) << go->name() << " at step " << step;  // clones share names
                }
            }
        }
    }
    EXPECT_GT(bareLeavesChecked, 5000);  // the leaves whose flags their parents keep were among them
    for (GameObject* go : tree()) {
        for (auto* watch : go->GetComponents<ActivityWatch>())
            watch->once = nullptr;  // the test's state goes
    }
}

// Runs of bare leaves of several lengths, some inactive themselves, around a child with a component and a
// hole left by a destroyed one: each toggle of the parent leaves every child as the model has it.
TEST_F(Activity, RunsOfBareLeavesAroundAFullChildFollowTheirParent) {
    for (const size_t count : {7u, 8u, 9u, 17u, 30u}) {
        for (const size_t full : {0u, 5u, 8u, 16u}) {
            GameObject* parent = world.CreateGameObject("P", scene);
            std::vector<GameObject*> kids;
            for (size_t i = 0; i < count; ++i) kids.push_back(Child(parent, "k" + std::to_string(i)));
            ActivityWatch* watch = full < count ? kids[full]->AddComponent<ActivityWatch>() : nullptr;
            for (size_t i = 1; i < count; i += 3) kids[i]->SetActive(false);
            if (count > 9) {
                world.DestroyImmediate(kids[9]);
                kids.erase(kids.begin() + 9);
            }
            for (const bool on : {false, true, false, true}) {
                parent->SetActive(on);
                for (GameObject* kid : kids)
                    ASSERT_EQ(kid->activeInHierarchy(), ModelActive(*kid))
                        << kid->name() << " of " << count << ", full at " << full << ", parent " << on;
                if (watch) {
                    EXPECT_EQ(watch->enabledNow, on && watch->gameObject()->activeSelf());
                }
            }
            world.DestroyImmediate(parent);
        }
    }
}

// While a parent's walk runs, a later bare sibling reads as not yet reached, and one given a component by
// an earlier sibling's hook is woken and enabled once, in its place in the walk.
TEST_F(Activity, ABareSiblingChangedByAnEarlierHookIsReachedInItsPlace) {
    GameObject* parent = world.CreateGameObject("P", scene);
    GameObject* first = Child(parent, "A");
    GameObject* leaf = Child(parent, "B");
    GameObject* last = Child(parent, "C");
    last->AddComponent<ActivityWatch>();
    auto* watch = first->AddComponent<ActivityWatch>();
    parent->SetActive(false);
    Events().clear();

    bool leafActiveInHook = true;
    watch->once = [&] {
        leafActiveInHook = leaf->activeInHierarchy();
        leaf->AddComponent<ActivityWatch>();
    };
    parent->SetActive(true);
    EXPECT_FALSE(leafActiveInHook);
    EXPECT_EQ(Events(), (std::vector<std::string>{"A.OnEnable", "B.Awake", "B.OnEnable", "C.OnEnable"}));
    EXPECT_TRUE(leaf->activeInHierarchy());

    // Reparented, the leaf keeps its own flag; a bare one moved under an inactive parent reads inactive.
    GameObject* bare = Child(parent, "D");
    GameObject* off = world.CreateGameObject("off", scene);
    off->SetActive(false);
    bare->transform()->SetParent(off->transform());
    EXPECT_FALSE(bare->activeInHierarchy());
    EXPECT_TRUE(bare->activeSelf());
    bare->transform()->SetParent(parent->transform());
    EXPECT_TRUE(bare->activeInHierarchy());
    bare->SetActive(false);
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_FALSE(bare->activeInHierarchy());
    EXPECT_EQ(world.Find("D"), nullptr);
    bare->SetActive(true);
    EXPECT_EQ(world.Find("D"), bare);
}

// Overriding one enable hook, none, or a frame hook only.
class OnlyOnEnable : public Component {
    ENGINE_COMPONENT(OnlyOnEnable, Component)
public:
    void OnEnable() override { Events().push_back(gameObject()->name() + ".OnEnable"); }
};
ENGINE_REGISTER_COMPONENT(OnlyOnEnable)

class OnlyOnDisable : public Component {
    ENGINE_COMPONENT(OnlyOnDisable, Component)
public:
    void OnDisable() override { Events().push_back(gameObject()->name() + ".OnDisable"); }
};
ENGINE_REGISTER_COMPONENT(OnlyOnDisable)

class NoHooks : public Component {
    ENGINE_COMPONENT(NoHooks, Component)
};
ENGINE_REGISTER_COMPONENT(NoHooks)

class Ticking : public Component {
    ENGINE_COMPONENT(Ticking, Component)
public:
    int starts = 0;
    int updates = 0;
    void Start() override { ++starts; }
    void Update() override { ++updates; }
};
ENGINE_REGISTER_COMPONENT(Ticking)

// Walks skip the hooks a component leaves to the default and the frame-list calls that would change
// nothing: on every toggle the overridden hooks still come in sibling order, a pending Start waits for
// reactivation, and an updating component updates exactly while active.
TEST_F(Activity, EveryOverriddenHookAndUpdateSurvivesRepeatedTogglesBesideComponentsWithoutHooks) {
    GameObject* root = world.CreateGameObject("Root", scene);
    Child(root, "A")->AddComponent<OnlyOnEnable>();
    Child(root, "P")->AddComponent<NoHooks>();
    Child(root, "B")->AddComponent<OnlyOnDisable>();
    GameObject* w = Child(root, "W");
    w->AddComponent<NoHooks>();
    w->AddComponent<ActivityWatch>();
    Ticking* ticking = Child(root, "T")->AddComponent<Ticking>();
    root->SetActive(false);  // before the first frame: the pending Start must wait
    Events().clear();
    for (int i = 0; i < 3; ++i) {
        world.Step(1.0 / 60);
        EXPECT_EQ(ticking->starts, i == 0 ? 0 : 1);
        const int updates = ticking->updates;
        root->SetActive(true);
        world.Step(1.0 / 60);
        world.Step(1.0 / 60);
        EXPECT_EQ(ticking->starts, 1);
        EXPECT_EQ(ticking->updates, updates + 2) << "cycle " << i;
        root->SetActive(false);
    }
    world.Step(1.0 / 60);
    EXPECT_EQ(ticking->updates, 6);
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        for (const char* e : {"A.OnEnable", "W.OnEnable", "B.OnDisable", "W.OnDisable"})
            expected.emplace_back(e);
    }
    EXPECT_EQ(Events(), expected);
}

}  // namespace
}  // namespace engine
