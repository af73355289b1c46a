// The walkable mesh of a navigation surface over tracked planes: paths bend around concave boundaries,
// stay on their plane, and the mesh follows the planes when rebuilt.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/NavMeshSurface.h"

namespace {

using namespace engine;

TrackedPlane* Plane(World& world, Vector3 at, std::vector<Vector2> boundary, Vector3 euler = {}) {
    GameObject* go = world.CreateGameObject("TrackedPlane");
    go->transform()->setPosition(at);
    go->transform()->setRotation(Quaternion::Euler(euler));
    auto* p = go->AddComponent<TrackedPlane>();
    p->boundary = std::move(boundary);
    return p;
}

TEST(NavMeshSurface, PathsBendAroundAConcavePlaneAndNeverLeaveIt) {
    World world;
    // An L: arms 1 m wide and 3 m long, clockwise (the order the device gives does not matter).
    Plane(world, {0, 0, 0}, {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}});
    auto* surface = world.CreateGameObject("NavMesh")->AddComponent<NavMeshSurface>();
    surface->BuildNavMesh();
    ASSERT_GT(surface->polygonCount(), 0);
    EXPECT_EQ(surface->sourceTriangleCount(), 4);

    std::vector<Vector3> path;
    ASSERT_TRUE(surface->CalculatePath({0.5f, 0, 2.7f}, {2.7f, 0, 0.5f}, path));
    ASSERT_GE(path.size(), 3u);  // not the straight line across the notch
    for (const Vector3& corner : path) {
        EXPECT_FALSE(corner.x > 1.05f && corner.z > 1.05f)
            << corner.x << ", " << corner.z;  // never in the notch
    }
    EXPECT_FALSE(surface->CalculatePath({0.5f, 0, 2.7f}, {2.5f, 0, 2.5f}, path));  // the notch itself
    Vector3 near;
    EXPECT_FALSE(surface->SamplePosition({2.5f, 0, 2.5f}, near, 0.25f));
}

TEST(NavMeshSurface, SeparatePlanesAreSeparateAndWallsAreNotWalkable) {
    World world;
    Plane(world, {0, 0, 0}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    Plane(world, {4, 0, 0}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    Plane(world, {0, 1, 2}, {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}, {-90, 0, 0});
    auto* surface = world.CreateGameObject("NavMesh")->AddComponent<NavMeshSurface>();
    surface->BuildNavMesh();
    std::vector<Vector3> path;
    EXPECT_TRUE(surface->CalculatePath({-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, path));
    EXPECT_FALSE(surface->CalculatePath({0, 0, 0}, {4, 0, 0}, path));  // a gap of 2 m between them
    Vector3 near;
    EXPECT_FALSE(surface->SamplePosition({0, 1, 1.95f}, near, 0.2f));  // on the wall

    // Joined by a third plane, they are one walkable area after the next build.
    TrackedPlane* bridge =
        Plane(world, {2, 0, 0}, {{-1.2f, -0.6f}, {1.2f, -0.6f}, {1.2f, 0.6f}, {-1.2f, 0.6f}});
    surface->BuildNavMesh();
    EXPECT_TRUE(surface->CalculatePath({0, 0, 0}, {4, 0, 0}, path));
    world.DestroyImmediate(bridge->gameObject());
    surface->BuildNavMesh();
    EXPECT_FALSE(surface->CalculatePath({0, 0, 0}, {4, 0, 0}, path));

    surface->RemoveData();
    EXPECT_EQ(surface->polygonCount(), 0);
    EXPECT_FALSE(surface->CalculatePath({-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, path));
}

}  // namespace
