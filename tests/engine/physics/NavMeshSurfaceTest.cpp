// The walkable mesh of a navigation surface over tracked planes: paths bend around concave boundaries and
// low furniture, stay on their plane and off its edges, join planes that overlap at one height, and the mesh
// follows the planes when rebuilt.
#include <gtest/gtest.h>

#include <cmath>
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
    EXPECT_EQ(surface->sourcePatchCount(), 1);

    std::vector<Vector3> path;
    ASSERT_TRUE(surface->CalculatePath({0.5f, 0, 2.7f}, {2.7f, 0, 0.5f}, path));
    // The shortest way: not the straight line across the notch, but round its corner, the agent's radius off.
    ASSERT_EQ(path.size(), 3u);
    EXPECT_NEAR(path[1].x, 0.9f, 0.02f);
    EXPECT_NEAR(path[1].z, 0.9f, 0.02f);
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

// Whether any point of the path's segments lies strictly inside the square |x|, |z| < half about (cx, cz).
bool PathEnters(const std::vector<Vector3>& path, float cx, float cz, float half) {
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        for (int k = 0; k <= 100; ++k) {
            const Vector3 p = Vector3::Lerp(path[i], path[i + 1], float(k) / 100);
            if (std::abs(p.x - cx) < half && std::abs(p.z - cz) < half) return true;
        }
    }
    return false;
}

std::vector<Vector2> Square(float half) {
    return {{-half, -half}, {-half, half}, {half, half}, {half, -half}};  // clockwise
}

TEST(NavMeshSurface, LowFurnitureIsWalkedAroundAndHighFurnitureUnder) {
    for (const float tableHeight : {0.3f, 0.8f}) {
        SCOPED_TRACE(tableHeight);
        const bool low = tableHeight < 0.5f;  // less headroom under it than the agent needs
        World world;
        Plane(world, {0, 0, 0}, Square(2));
        Plane(world, {0.2f, tableHeight, 0.1f}, Square(0.5f));
        auto* surface = world.CreateGameObject("NavMesh")->AddComponent<NavMeshSurface>();
        surface->BuildNavMesh();
        std::vector<Vector3> path;
        ASSERT_TRUE(surface->CalculatePath({-1.5f, 0, 0}, {1.5f, 0, 0.2f}, path));
        EXPECT_EQ(PathEnters(path, 0.2f, 0.1f, 0.5f), !low);
        if (!low) {
            EXPECT_EQ(path.size(), 2u);  // straight on under it
        }
        for (const Vector3& corner : path) EXPECT_NEAR(corner.y, 0, 1e-3);
        Vector3 near;
        EXPECT_EQ(surface->SamplePosition({0.2f, 0, 0.1f}, near, 0.2f), !low);        // the floor below
        EXPECT_TRUE(surface->SamplePosition({0.2f, tableHeight, 0.1f}, near, 0.1f));  // its top
        EXPECT_FALSE(surface->CalculatePath({-1.5f, 0, 0}, {0.2f, tableHeight, 0.1f}, path));
    }
}

TEST(NavMeshSurface, ThePathKeepsTheAgentsRadiusOffEveryEdge) {
    // A lone convex plane, and the same square overlapped by a second one at the same height.
    for (const bool overlapped : {false, true}) {
        SCOPED_TRACE(overlapped);
        World world;
        Plane(world, {0, 0, 0}, Square(1));
        if (overlapped) Plane(world, {1.5f, 0, 0.5f}, Square(1));
        auto* surface = world.CreateGameObject("NavMesh")->AddComponent<NavMeshSurface>();
        surface->BuildNavMesh();
        Vector3 near;
        for (const Vector3 edge : {Vector3{-1, 0, 0}, Vector3{0, 0, -1}, Vector3{-1, 0, -1}}) {
            ASSERT_TRUE(surface->SamplePosition(edge, near, 0.5f));
            EXPECT_NEAR(near.x, edge.x == 0 ? 0 : -0.9f, 0.02f);
            EXPECT_NEAR(near.z, edge.z == 0 ? 0 : -0.9f, 0.02f);
        }
        std::vector<Vector3> path;
        // Across the overlap, round the inner corner where the squares meet (the straight line would cut
        // across the ground outside both).
        EXPECT_EQ(surface->CalculatePath({0, 0, -0.85f}, {2.3f, 0, -0.3f}, path), overlapped);
        if (overlapped) {
            EXPECT_GE(path.size(), 3u);
            EXPECT_FALSE(PathEnters(path, 1.3f, -0.75f, 0.24f));
        }
    }
}

TEST(NavMeshSurface, PlanesASmallStepApartAreOneFloorAndALargerStepIsNot) {
    struct Case {
        float step;
        bool joined;
    };
    for (const Case c : {Case{0.03f, true}, Case{-0.04f, true}, Case{0.15f, false}}) {
        SCOPED_TRACE(c.step);
        World world;
        Plane(world, {0, 0, 0}, Square(1));
        Plane(world, {1.8f, c.step, 0}, Square(1));
        auto* surface = world.CreateGameObject("NavMesh")->AddComponent<NavMeshSurface>();
        surface->BuildNavMesh();
        std::vector<Vector3> path;
        EXPECT_EQ(surface->CalculatePath({-0.5f, 0, 0}, {2.5f, c.step, 0}, path), c.joined);
    }
}

}  // namespace
