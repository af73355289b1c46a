/*
 * Checks ray queries against colliders of every shape used here, and the bookkeeping behind them:
 * distance limits, layers, triggers, enabled state and the order of hits. Each test builds its own
 * World, places colliders through two small helpers and calls the static Physics functions, which
 * take no world argument. Expected distances are worked out by hand from sizes, rotations and
 * scales, mostly for a ray from the origin along +z. The last test leaves rays aside and checks
 * which colliders a navigation surface gathers when it builds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/NavMeshSurface.h"
#include "engine/physics/Physics.h"
#include "engine/physics/SphereCollider.h"

namespace engine {
namespace {

// Sets the whole transform before the collider is added and returns the collider, so a caller can
// go on to change its shape. Parameters left out give an unrotated object at scale one.
template <class T>
T* Place(World& world, const std::string& name, const Vector3& position,
         const Quaternion& rotation = Quaternion::Identity(), const Vector3& scale = Vector3::One()) {
    GameObject* go = world.CreateGameObject(name);
    go->transform()->setPosition(position);
    go->transform()->setRotation(rotation);
    go->transform()->setLocalScale(scale);
    return go->AddComponent<T>();
}

// Without rotation or scale the box spans position ± size / 2, which the expected distances rely
// on: 2 deep at z = 5 puts the near face at 4.
BoxCollider* PlaceBox(World& world, const std::string& name, const Vector3& position, const Vector3& size) {
    auto* box = Place<BoxCollider>(world, name, position);
    box->size = size;
    return box;
}

// The scene is a callback because each case is built into a fresh World. Distance and normal are
// read only when a hit is expected, so the misses leave them out.
struct RayCase {
    const char* name;
    std::function<void(World&)> build;
    Ray ray;
    bool hits;
    float distance = 0;
    Vector3 normal;
};

TEST(PhysicsRaycast, ShapesFollowTheirTransformsRotationAndScale) {
    const float s2 = 0.70710678f;
    const std::vector<RayCase> cases = {
        {"box face",
         [](World& w) {
             PlaceBox(w, "b", {0, 0, 5}, {2, 2, 2});
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         4,
         {0, 0, -1}},
        {"box rotated 45 about y shows an edge",
         [](World& w) {
             // Turned by 45 degrees, the near edge lies at 5 - 1.414 = 3.586. The ray runs 0.5
             // beside that edge, where the slanted face lies 0.5 deeper, so it hits at about 4.086
             // and meets a face with a clear normal instead of the edge itself.
             Place<BoxCollider>(w, "b", {0, 0, 5}, Quaternion::Euler(0, 45, 0))->size = {2, 2, 2};
         },
         Ray({0.5f, 0, 0}, {0, 0, 1}),
         true,
         5 - 1.41421356f + 0.5f,
         {s2, 0, -s2}},
        {"box stretched by its own scale",
         [](World& w) {
             // The default box is 1 on a side, so a z scale of 4 gives a half depth of 2 and a hit
             // at 10 - 2 = 8.
             Place<BoxCollider>(w, "b", {0, 0, 10}, Quaternion::Identity(), {1, 1, 4});
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         8,
         {0, 0, -1}},
        {"box scaled through its parent",
         [](World& w) {
             GameObject* parent = w.CreateGameObject("parent");
             parent->transform()->setLocalScale({3, 3, 3});
             auto* box = Place<BoxCollider>(w, "b", {0, 0, 0});
             // With false the box keeps its local scale of one, so the parent's 3 takes effect and
             // the half depth is 1.5. The world position is set after parenting so that the
             // parent's scale does not shift it.
             box->transform()->SetParent(parent->transform(), false);
             box->transform()->setPosition({0, 0, 10});
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         8.5f,
         {0, 0, -1}},
        {"box from below hits the bottom face",
         [](World& w) {
             PlaceBox(w, "b", {0, 3, 0}, {4, 2, 4});
         },
         Ray({1, 0, 1}, {0, 1, 0}),
         true,
         2,
         {0, -1, 0}},
        {"box beside the ray",
         [](World& w) {
             PlaceBox(w, "b", {3, 0, 5}, {2, 2, 2});
         },
         Ray({0, 0, 0}, {0, 0, 1}), false},
        {"box behind the ray",
         [](World& w) {
             PlaceBox(w, "b", {0, 0, -5}, {2, 2, 2});
         },
         Ray({0, 0, 0}, {0, 0, 1}), false},
        {"ray starting inside a box",
         [](World& w) {
             // A ray does not report a box that it starts inside, not even where it leaves through
             // the far side.
             PlaceBox(w, "b", {0, 0, 0}, {2, 2, 2});
         },
         Ray({0, 0, 0}, {0, 0, 1}), false},
        {"sphere radius scaled by the largest axis",
         [](World& w) {
             // The sphere stays round under uneven scale: 0.5 x 3 = 1.5 gives a hit at 3.5.
             // Scaling along z alone would give 4.5.
             Place<SphereCollider>(w, "s", {0, 0, 5}, Quaternion::Identity(), {3, 1, 1});
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         3.5f,
         {0, 0, -1}},
        {"sphere centre turns with the object",
         [](World& w) {
             // The rotation carries the local offset +y to +z, so the centre sits at z = 6 and the
             // near surface at 5.5.
             Place<SphereCollider>(w, "s", {0, 0, 5}, Quaternion::Euler(90, 0, 0))->center = {0, 1, 0};
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         5.5f,
         {0, 0, -1}},
        {"sphere grazed off centre",
         [](World& w) {
             // At 0.6 off the axis of a unit sphere, the surface lies sqrt(1 - 0.36) = 0.8 in
             // front of the centre.
             Place<SphereCollider>(w, "s", {0, 0, 5})->radius = 1;
         },
         Ray({0.6f, 0, 0}, {0, 0, 1}),
         true,
         5 - 0.8f,
         {0.6f, 0, -0.8f}},
        {"capsule side",
         [](World& w) {
             // The default capsule is 2 high with radius 0.5, so its straight part runs from y =
             // -0.5 to 0.5 and the ray at 0.4 meets the flat side.
             Place<CapsuleCollider>(w, "c", {0, 0, 5});
         },
         Ray({0, 0.4f, 0}, {0, 0, 1}),
         true,
         4.5f,
         {0, 0, -1}},
        {"capsule above its top cap",
         [](World& w) {
             // The cap ends at y = 1, so a ray at 1.2 passes over it.
             Place<CapsuleCollider>(w, "c", {0, 0, 5});
         },
         Ray({0, 1.2f, 0}, {0, 0, 1}), false},
        {"capsule laid along z by rotation shows its cap",
         [](World& w) {
             // Lying along the ray, the capsule reaches half its height towards it: 5 - 1 = 4.
             Place<CapsuleCollider>(w, "c", {0, 0, 5}, Quaternion::Euler(90, 0, 0));
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         4,
         {0, 0, -1}},
        {"capsule along z seen from above",
         [](World& w) {
             auto* c = Place<CapsuleCollider>(w, "c", {0, 0, 5});
             // Direction 2 lays the capsule along z. With height 4 its straight part runs from z =
             // 3.5 to 6.5, so a ray at 6.4 still meets the full radius and travels 5 - 0.5 = 4.5.
             c->direction = 2;
             c->height = 4;
         },
         Ray({0, 5, 6.4f}, {0, -1, 0}),
         true,
         4.5f,
         {0, 1, 0}},
        {"capsule radius scaled across its axis",
         [](World& w) {
             // The x scale widens the radius all round to 1, so a ray along z is also stopped
             // earlier, at 4.
             Place<CapsuleCollider>(w, "c", {0, 0, 5}, Quaternion::Identity(), {2, 1, 1});
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         4,
         {0, 0, -1}},
        {"character controller stays upright when its object tilts",
         [](World& w) {
             // Upright, the top cap is centred at y = 1.5. The ray at 1.9 is 0.4 above that, so it
             // hits 0.3 in front of the centre, at 4.7. Had the capsule tilted with the object,
             // its top would be at 1.5 and the ray would miss.
             Place<CharacterController>(w, "cc", {0, 1, 5}, Quaternion::Euler(90, 0, 0));
         },
         Ray({0, 1.9f, 0}, {0, 0, 1}),
         true,
         4.7f,
         {0, 0.8f, -0.6f}},
        {"mesh collider stands in as its box",
         [](World& w) {
             Place<MeshCollider>(w, "m", {0, 0, 5})->size = {4, 4, 4};
         },
         Ray({0, 0, 0}, {0, 0, 1}),
         true,
         3,
         {0, 0, -1}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        c.build(world);
        RaycastHit hit;
        ASSERT_EQ(Physics::Raycast(c.ray, hit), c.hits);
        // After a miss there is no hit data to compare.
        if (!c.hits) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_TRUE(Equals(hit.normal, c.normal.Normalized(), 1e-4f))
            << hit.normal.x << " " << hit.normal.y << " " << hit.normal.z;
        EXPECT_TRUE(Equals(hit.point, c.ray.GetPoint(c.distance), 1e-4f));
        ASSERT_NE(hit.collider, nullptr);
        EXPECT_EQ(hit.transform(), hit.collider->transform());
    }
}

// The near face is at 4, so limits of 3.9 and 4.1 lie on either side of it. Distance is measured
// in world units: with a direction of length 10 the result is still 4 and not 0.4. A zero
// direction and a negative limit give no hit.
TEST(PhysicsRaycast, MaxDistanceAndDirectionLengthAreHonoured) {
    World world;
    PlaceBox(world, "b", {0, 0, 5}, {2, 2, 2});
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(Vector3::Zero(), {0, 0, 1}, hit, 3.9f));
    EXPECT_TRUE(Physics::Raycast(Vector3::Zero(), {0, 0, 10}, hit, 4.1f));  // unnormalised direction
    EXPECT_NEAR(hit.distance, 4, 1e-5f);
    EXPECT_FALSE(Physics::Raycast(Vector3::Zero(), Vector3::Zero(), hit));
    EXPECT_FALSE(Physics::Raycast(Vector3::Zero(), {0, 0, 1}, hit, -1));
}

TEST(PhysicsRaycast, NearestColliderWinsAndBoundsAreWorldBoxes) {
    World world;
    // The farther box is created first, so taking the first collider in creation order would give
    // the wrong answer.
    PlaceBox(world, "far", {0, 0, 9}, {2, 2, 2});
    PlaceBox(world, "near", {0, 0, 4}, {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.gameObject()->name(), "near");

    // Size and scale multiply to a cube with an edge of 2. Turned 45 degrees about y, its half
    // extent in x and z grows to 1.414, while the one in y stays 1.
    auto* turned = Place<BoxCollider>(world, "turned", {1, 2, 3}, Quaternion::Euler(0, 45, 0), {1, 2, 1});
    turned->size = {2, 1, 2};
    const Bounds b = turned->bounds();
    EXPECT_TRUE(Equals(b.center, {1, 2, 3}, 1e-5f));
    EXPECT_TRUE(Equals(b.extents, {1.41421356f, 1, 1.41421356f}, 1e-5f));
    auto* capsule = Place<CapsuleCollider>(world, "cap", {0, 0, 0}, Quaternion::Euler(0, 0, 90));
    EXPECT_TRUE(Equals(capsule->bounds().extents, {1, 0.5f, 0.5f}, 1e-5f));  // lying along x
}

TEST(PhysicsRaycast, LayerMasksSelectCollidersAndIgnoreRaycastNeedsAnExplicitMask) {
    World world;
    BoxCollider* box = PlaceBox(world, "b", {0, 0, 5}, {2, 2, 2});
    const Ray ray({0, 0, 0}, {0, 0, 1});
    box->gameObject()->setLayer(9);
    EXPECT_TRUE(Physics::Raycast(ray, Mathf::Infinity, 1 << 9));
    // The shifts bind tighter than the |, so the mask holds bits 0 and 8 and leaves out the box's
    // layer 9.
    EXPECT_FALSE(Physics::Raycast(ray, Mathf::Infinity, 1 << 0 | 1 << 8));
    EXPECT_TRUE(Physics::Raycast(ray));  // default layers include user layers

    box->gameObject()->setLayer(2);  // "Ignore Raycast"
    EXPECT_FALSE(Physics::Raycast(ray));
    EXPECT_TRUE(Physics::Raycast(ray, Mathf::Infinity, Physics::kAllLayers));
    RaycastHit hit;
    EXPECT_TRUE(box->Raycast(ray, hit, 100));  // a collider's own raycast ignores layers
    // The layer is ignored here but the distance limit is not: the face at 4 lies beyond 3.
    EXPECT_FALSE(box->Raycast(ray, hit, 3));
}

TEST(PhysicsRaycast, OnlyActiveEnabledCollidersAreSeen) {
    World world;
    BoxCollider* box = PlaceBox(world, "b", {0, 0, 5}, {2, 2, 2});
    const Ray ray({0, 0, 0}, {0, 0, 1});
    RaycastHit hit;

    box->setEnabled(false);
    EXPECT_FALSE(Physics::Raycast(ray));
    // Asking the collider directly skips the layer test but not the enabled test.
    EXPECT_FALSE(box->Raycast(ray, hit, 100));
    box->setEnabled(true);
    EXPECT_TRUE(Physics::Raycast(ray));

    // A hidden scene: its root deactivated, the collider on a child.
    GameObject* root = world.CreateGameObject("root");
    box->transform()->SetParent(root->transform());
    root->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(ray));
    root->SetActive(true);
    EXPECT_TRUE(Physics::Raycast(ray));

    // Created inactive: never enabled, never seen until activated.
    GameObject* later = world.CreateGameObject("later");
    // Deactivated before the collider is added, so adding it must not enter it among the colliders
    // that rays can see.
    later->SetActive(false);
    later->transform()->setPosition({0, 0, 2});
    later->AddComponent<SphereCollider>();
    // The inactive sphere would be nearer, with its surface at 1.5 against the box's 4, so hitting
    // the box proves that the sphere is not seen.
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.gameObject(), box->gameObject());
    later->SetActive(true);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_EQ(hit.gameObject(), later);

    world.Destroy(later);
    // The box is a child of root and goes with it, so after the step the collider list has to be
    // empty.
    world.Destroy(root);
    world.Step(0.02);
    EXPECT_FALSE(Physics::Raycast(ray));
    EXPECT_TRUE(world.Service<PhysicsWorld>().colliders().empty());
}

// Four boxes in one place, so every ray hits them all at one distance: results rank them by enable order,
// whatever slots the world's list has swapped them into.
TEST(PhysicsRaycast, EquallyNearHitsRankByEnableOrderAsCollidersLeaveAndRejoin) {
    struct Case {
        const char* name;
        // The whole leave list is applied before the rejoin list, and both run in the order
        // written. With {3, 0} d is enabled before a, so d ranks first.
        std::vector<int> leave, rejoin;  // indexes into a, b, c, d
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {"a", "b", "c", "d"}},
        {"the first leaves", {0}, {}, {"b", "c", "d"}},
        {"the last leaves", {3}, {}, {"a", "b", "c"}},
        {"a middle one leaves", {1}, {}, {"a", "c", "d"}},
        {"the first leaves and rejoins last", {0}, {0}, {"b", "c", "d", "a"}},
        {"all leave, two rejoin", {0, 1, 2, 3}, {3, 0}, {"d", "a"}},
        {"first and last leave, rejoin the other way round", {0, 3}, {3, 0}, {"b", "c", "d", "a"}},
    };
    const Ray ray({0, 0, 0}, {0, 0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        std::vector<BoxCollider*> boxes;
        for (const char* name : {"a", "b", "c", "d"})
            boxes.push_back(PlaceBox(world, name, {0, 0, 5}, {2, 2, 2}));
        for (int i : c.leave) boxes[size_t(i)]->setEnabled(false);
        // Enabling a box again puts it behind those that stayed. When a leaves and returns, the
        // order becomes b, c, d, a.
        for (int i : c.rejoin) boxes[size_t(i)]->setEnabled(true);

        std::vector<std::string> all;
        for (const RaycastHit& hit : Physics::RaycastAll(ray)) all.push_back(hit.gameObject()->name());
        EXPECT_EQ(all, c.expected);
        RaycastHit nearest;
        ASSERT_TRUE(Physics::Raycast(ray, nearest));
        // The single-hit query has to break the tie in the same way as the full list.
        EXPECT_EQ(nearest.gameObject()->name(), c.expected.front());
        std::array<RaycastHit, 2> two{};
        // The buffer is smaller than most result lists, so this also checks that the hits kept are
        // the first in rank and not just any two.
        const int n = Physics::RaycastNonAlloc(ray, two.data(), 2);
        ASSERT_EQ(n, std::min<int>(2, int(c.expected.size())));
        for (int i = 0; i < n; ++i) EXPECT_EQ(two[size_t(i)].gameObject()->name(), c.expected[size_t(i)]);

        std::vector<std::string> members;
        for (const Collider* collider : world.Service<PhysicsWorld>().colliders())
            members.push_back(collider->gameObject()->name());
        // The order of the world's own list is not part of the contract, so both sides are sorted
        // and only the membership is compared.
        std::sort(members.begin(), members.end());
        std::vector<std::string> expectedMembers = c.expected;
        std::sort(expectedMembers.begin(), expectedMembers.end());
        EXPECT_EQ(members, expectedMembers);
    }
}

// A query that names no trigger mode follows the global switch, which lets triggers be hit at
// first. An explicit Ignore or Collide wins over the switch in either state.
TEST(PhysicsRaycast, TriggersFollowTheQueryAndTheGlobalSwitch) {
    World world;
    PlaceBox(world, "t", {0, 0, 5}, {2, 2, 2})->isTrigger = true;
    const Ray ray({0, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(Physics::Raycast(ray));
    EXPECT_FALSE(Physics::Raycast(ray, Mathf::Infinity, Physics::kDefaultRaycastLayers,
                                  QueryTriggerInteraction::Ignore));
    Physics::setQueriesHitTriggers(false);
    EXPECT_FALSE(Physics::Raycast(ray));
    EXPECT_TRUE(Physics::Raycast(ray, Mathf::Infinity, Physics::kDefaultRaycastLayers,
                                 QueryTriggerInteraction::Collide));
}

// Five boxes along +z at 2, 4, 6, 8, 10, created far to near, and one beside the line.
class PhysicsMultiHit : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating the boxes from far to near makes the enable order the reverse of the distance
        // order, so results that come out nearest first must have been sorted by distance.
        for (int i = 5; i >= 1; --i) PlaceBox(world, "b" + std::to_string(i), {0, 0, 2.0f * i}, {1, 1, 1});
        PlaceBox(world, "aside", {5, 0, 4}, {1, 1, 1});
    }
    World world;
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
};

TEST_F(PhysicsMultiHit, RaycastAllReturnsEveryHitNearestFirst) {
    const std::vector<RaycastHit> hits = Physics::RaycastAll(ray);
    ASSERT_EQ(hits.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(hits[i].gameObject()->name(), "b" + std::to_string(i + 1));
        EXPECT_NEAR(hits[i].distance, 2.0f * (i + 1) - 0.5f, 1e-5f);
    }
    // The near faces lie at 1.5, 3.5, 5.5, 7.5 and 9.5, so a limit of 6 lets in three boxes and a
    // limit of 1 none.
    EXPECT_EQ(Physics::RaycastAll(ray, 6).size(), 3u);
    EXPECT_TRUE(Physics::RaycastAll(ray, 1).empty());
}

TEST_F(PhysicsMultiHit, RaycastNonAllocKeepsTheNearestHitsUpToCapacity) {
    struct Case {
        int capacity;
        float maxDistance;
        int expected;
    };
    // Either limit can be the tighter one: capacity 3 cuts five hits to three, and a distance of 6
    // does the same with room for ten. Capacity 0 must write nothing.
    for (const Case& c : {Case{3, Mathf::Infinity, 3}, Case{10, Mathf::Infinity, 5}, Case{10, 6.0f, 3},
                          Case{1, Mathf::Infinity, 1}, Case{0, Mathf::Infinity, 0}}) {
        SCOPED_TRACE(c.capacity);
        std::array<RaycastHit, 10> buffer{};
        const int n = Physics::RaycastNonAlloc(ray, buffer.data(), c.capacity, c.maxDistance);
        ASSERT_EQ(n, c.expected);
        for (int i = 0; i < n; ++i) EXPECT_EQ(buffer[i].gameObject()->name(), "b" + std::to_string(i + 1));
        for (int i = n; i < 10; ++i) EXPECT_EQ(buffer[i].collider, nullptr);  // untouched past the count
    }
    // A null buffer gives a count of 0, even though the capacity claims room for four.
    EXPECT_EQ(Physics::RaycastNonAlloc(ray, nullptr, 4), 0);
}

TEST(NavMeshSurface, BuildRecordsTheCollectedSources) {
    World world;
    GameObject* island = world.CreateGameObject("island");
    auto* surface = island->AddComponent<NavMeshSurface>();
    BoxCollider* ground = PlaceBox(world, "ground", {0, -0.5f, 0}, {10, 1, 10});
    // Makes ground the one box below the island, which is what the count of 1 for collecting
    // children relies on later.
    ground->transform()->SetParent(island->transform());
    PlaceBox(world, "rock", {20, 0.5f, 0}, {1, 1, 1});
    // The trigger reaches up to y = 2 and the box on layer 5 up to 5.5. A maximum y of 1 in the
    // bounds therefore shows that both were left out.
    PlaceBox(world, "zone", {0, 1, 0}, {2, 2, 2})->isTrigger = true;
    PlaceBox(world, "ui", {0, 5, 0}, {1, 1, 1})->gameObject()->setLayer(5);
    surface->layerMask = ~(1 << 5);

    world.StepFrames(3);
    // Calls the build by its name, the way a message from another object would.
    island->SendMessage("BuildNavMesh");
    EXPECT_TRUE(surface->hasData());
    EXPECT_EQ(surface->buildCount(), 1);
    EXPECT_EQ(surface->lastBuildFrame(), 3);
    EXPECT_EQ(surface->sourceCount(), 2);
    // The bounds join ground, from (-5, -1, -5) to (5, 0, 5), with rock, which reaches x = 20.5
    // and y = 1.
    EXPECT_TRUE(Equals(surface->sourceBounds().Min(), {-5, -1, -5}, 1e-5f));
    EXPECT_TRUE(Equals(surface->sourceBounds().Max(), {20.5f, 1, 5}, 1e-5f));

    surface->collectObjects = CollectObjects::Children;
    surface->BuildNavMesh();
    EXPECT_EQ(surface->buildCount(), 2);
    EXPECT_EQ(surface->sourceCount(), 1);
    surface->RemoveData();
    EXPECT_FALSE(surface->hasData());
}

}  // namespace
}  // namespace engine
