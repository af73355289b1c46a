/*
 * Checks that the order of a transform's children, and of a scene's root objects, holds up while
 * objects are added, moved, detached and destroyed, even from inside a walk or an activation hook.
 * The tests build small trees in the fixture's world, change them, and compare what the engine
 * reports with a plain vector of the expected order. Hook order is observed through a log shared
 * by the whole process, which components write to and tests clear once their setup is done.
 */
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"

namespace engine {
namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Notes its enable and disable hooks; an optional action runs inside OnDisable.
class Noting : public Component {
    ENGINE_COMPONENT(Noting, Component)
public:
    std::function<void()> onDisable;
    void OnEnable() override { Calls().push_back(gameObject()->name() + ".OnEnable"); }
    void OnDisable() override {
        // Logged before the action runs, so anything the action disables appears after this
        // object's own entry.
        Calls().push_back(gameObject()->name() + ".OnDisable");
        // Calling an empty std::function throws, and most components here never get an action.
        if (onDisable) onDisable();
    }
};
ENGINE_REGISTER_COMPONENT(Noting)

std::vector<std::string> Names(const Transform& parent) {
    std::vector<std::string> names;
    for (Transform* t : parent.children()) names.push_back(t->gameObject()->name());
    return names;
}

class Hierarchy : public ::testing::Test {
protected:
    // The log is static and outlives each fixture object, so entries from an earlier test would
    // otherwise leak into this one.
    void SetUp() override { Calls().clear(); }
    // The new object must end up as the last child of parent: the model in the long test and the
    // expected lists below rely on that.
    GameObject* Child(GameObject* parent, const std::string& name) {
        GameObject* go = world.CreateGameObject(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    World world;
};

// Every read of the order (index, sibling index, walk, count) agrees with a plain model of it through a long
// run of removals at both ends and in the middle, moves and additions.
TEST_F(Hierarchy, ChildOrderReadsTheSameByIndexWalkAndSiblingIndexThroughRemovalsAndMoves) {
    GameObject* parent = world.CreateGameObject("parent");
    GameObject* elsewhere = world.CreateGameObject("elsewhere");
    std::vector<GameObject*> model;
    int made = 0;
    // The counter never goes back, so a name is not reused after its object is removed.
    auto add = [&] { model.push_back(Child(parent, "c" + std::to_string(made++))); };
    for (int i = 0; i < 60; ++i) add();

    // The seed is fixed so that a failure repeats on the same standard library; the distribution's
    // results may differ between libraries.
    std::mt19937 rng(7);
    for (int step = 0; step < 400; ++step) {
        // Needs a non-empty model, since size() - 1 would wrap around at zero. The size check
        // below sends short lists to add() before any pick.
        const auto pick = [&] { return std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng); };
        const int action = static_cast<int>(rng() % 6);
        // Three of the six actions remove a child and one adds, so the list loses about one child
        // every three steps. From 60 it shrinks to a handful well before step 400, and this floor
        // then keeps it going at short lengths.
        if (model.size() < 3 || action == 0) {
            add();
        } else if (action == 1) {  // the front, as a "destroy GetChild(0)" loop does
            world.DestroyImmediate(model.front());
            model.erase(model.begin());
        } else if (action == 2) {  // the back
            model.back()->transform()->SetParent(elsewhere->transform());
            model.pop_back();
        } else if (action == 3) {  // the middle
            const size_t i = pick();
            world.DestroyImmediate(model[i]);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (action == 4) {  // a move
            const size_t from = pick(), to = pick();
            GameObject* go = model[from];
            // The target is the index the child has after the move. With a, b, c, d, from 0 and to
            // 2, the model erases a, leaving b, c, d, then inserts it at 2, giving b, c, a, d. The
            // largest target, 3, equals the size after the erase, so the insert appends.
            go->transform()->SetSiblingIndex(to);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(to, model.size())), go);
        } else {  // one read by index between changes, as callers do
            const size_t i = pick();
            ASSERT_EQ(parent->transform()->GetChild(i), model[i]->transform()) << "step " << step;
        }
        ASSERT_EQ(parent->transform()->childCount(), model.size()) << "step " << step;
        // The full comparison runs only on some steps, so several changes can pile up between
        // complete reads. Step 399 is 57 * 7, so the final state is compared too.
        if (step % 7 == 0) {
            std::vector<GameObject*> walked;
            for (Transform* t : parent->transform()->children()) walked.push_back(t->gameObject());
            ASSERT_EQ(walked, model) << "step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(model[i]->transform()->GetSiblingIndex(), i) << "step " << step;
                ASSERT_EQ(parent->transform()->GetChild(i), model[i]->transform()) << "step " << step;
            }
        }
    }
    // One past the last index gives null.
    EXPECT_EQ(parent->transform()->GetChild(model.size()), nullptr);
}

TEST_F(Hierarchy, AWalkOfTheChildrenSkipsOnesRemovedDuringItAndVisitsOnesAdded) {
    GameObject* parent = world.CreateGameObject("parent");
    std::vector<GameObject*> kids;
    for (int i = 0; i < 6; ++i) kids.push_back(Child(parent, "c" + std::to_string(i)));
    std::vector<std::string> visited;
    for (Transform* t : parent->transform()->children()) {
        visited.push_back(t->gameObject()->name());
        if (t->gameObject() == kids[1]) {
            world.DestroyImmediate(kids[2]);
            // Detached but still alive, so the walk must skip it for having left the parent, not
            // for being destroyed.
            kids[4]->transform()->SetParent(nullptr);
            world.DestroyImmediate(kids[5]);  // the last one
            // Added behind the point the walk has reached, so the same walk must still get to it.
            Child(parent, "late");
            // Reads by index during the walk still see the order, holes and all.
            EXPECT_EQ(parent->transform()->GetChild(2), kids[3]->transform());
            EXPECT_EQ(kids[3]->transform()->GetSiblingIndex(), 2u);
        }
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"c0", "c1", "c3", "late"}));
    EXPECT_EQ(Names(*parent->transform()), (std::vector<std::string>{"c0", "c1", "c3", "late"}));
    // A copy taken before a change keeps what it held.
    const std::vector<Transform*> copy = parent->transform()->children();
    // Afterwards only the copy's size is read, because its first pointer belonged to the destroyed
    // c0.
    world.DestroyImmediate(kids[0]);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_EQ(parent->transform()->children()[0], kids[1]->transform());
}

TEST_F(Hierarchy, ActivationHooksRunParentFirstInChildOrderAndSurviveASiblingDestroyedMidWalk) {
    GameObject* parent = world.CreateGameObject("P");
    parent->AddComponent<Noting>();
    std::vector<GameObject*> kids;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        kids.push_back(Child(parent, name));
        kids.back()->AddComponent<Noting>();
        Child(kids.back(), std::string(name) + "1")->AddComponent<Noting>();
    }
    // B1 goes along with B, so neither may show up in the log when P is switched.
    kids[1]->transform()->SetParent(nullptr);  // B leaves
    world.DestroyImmediate(kids[3]);           // D goes
    // Drops whatever building the tree and destroying D logged, leaving only the entries from the
    // switches below.
    Calls().clear();

    parent->SetActive(false);
    // Each child's subtree is finished before the next sibling starts: A, then A1, then C.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"P.OnDisable", "A.OnDisable", "A1.OnDisable", "C.OnDisable",
                                                 "C1.OnDisable", "E.OnDisable", "E1.OnDisable"}));
    Calls().clear();
    parent->SetActive(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"P.OnEnable", "A.OnEnable", "A1.OnEnable", "C.OnEnable",
                                                 "C1.OnEnable", "E.OnEnable", "E1.OnEnable"}));

    // A hook that destroys a later sibling while the walk runs: that sibling is disabled and destroyed once,
    // the walk goes on without it.
    kids[0]->GetComponent<Noting>()->onDisable = [&] { world.DestroyImmediate(kids[4]); };
    Calls().clear();
    parent->SetActive(false);
    // A logs itself and then its action destroys E, so E and E1 come before A1. The walk then
    // resumes with A1, C and C1 and must not log E again.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"P.OnDisable", "A.OnDisable", "E.OnDisable", "E1.OnDisable",
                                                 "A1.OnDisable", "C.OnDisable", "C1.OnDisable"}));
    EXPECT_EQ(Names(*parent->transform()), (std::vector<std::string>{"A", "C"}));
}

TEST_F(Hierarchy, SceneRootsKeepTheirOrderThroughRemovalsAndMoves) {
    Scene* scene = world.sceneManager().CreateScene("S");
    std::vector<GameObject*> roots;
    for (int i = 0; i < 40; ++i) roots.push_back(world.CreateGameObject("r" + std::to_string(i), scene));
    // Created after the 40 others, so it is the last root and closes the expected list.
    GameObject* holder = world.CreateGameObject("holder", scene);
    // Takes r0, r3 and so on up to r39, 14 objects, out of the roots.
    for (int i = 0; i < 40; i += 3)
        roots[static_cast<size_t>(i)]->transform()->SetParent(holder->transform());
    world.DestroyImmediate(roots[1]);
    // 38 is not a multiple of 3, so r38 is still a root here and can move to the front.
    roots[38]->transform()->SetAsFirstSibling();
    std::vector<GameObject*> expected{roots[38]};
    for (int i = 0; i < 40; ++i) {
        // Keeps the 24 roots that neither left nor moved, in creation order: r2, r4, r5, r7 up to
        // r37. With r38 in front and holder behind, 26 are expected.
        if (i % 3 != 0 && i != 1 && i != 38) expected.push_back(roots[static_cast<size_t>(i)]);
    }
    expected.push_back(holder);
    EXPECT_EQ(scene->GetRootGameObjects(), expected);
    EXPECT_EQ(scene->rootCount(), expected.size());
    // A root has no parent, so its sibling index is its place among the scene's roots.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i]->transform()->GetSiblingIndex(), i);
}

}  // namespace
}  // namespace engine
