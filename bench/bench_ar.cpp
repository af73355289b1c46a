// AR and occlusion goals, each under 1% of a 16.7 ms frame (167 µs): one occlusion check with 1 000
// occluders in the scene, and a navigation-mesh rebuild over a room of 20 planes. Baselines: the bare
// physics query the check makes, and collecting the room's plane polygons without building.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/NavMeshSurface.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "module/interaction/AvatarOcclusionManager.h"
#include "module/interaction/OccludableObject.h"

namespace {

constexpr int kObstacles = 9;

struct OcclusionScene {
    engine::World world;
    std::unique_ptr<engine::Material> material = std::make_unique<engine::Material>("Mat_Tree", nullptr);
    AvatarOcclusionManager* manager = nullptr;

    explicit OcclusionScene(int occluders) {
        world.MakeCurrent();
        engine::GameObject* camera = world.CreateGameObject("Camera");
        camera->transform()->setPosition({0, 1, -20});
        camera->AddComponent<engine::Camera>();
        engine::GameObject* companion = world.CreateGameObject("Companion");
        // A forest on a 40 × 25 grid; the few on the camera's line get tinted, the rest are only tested.
        for (int i = 0; i < occluders; ++i) {
            engine::GameObject* tree = world.CreateGameObject("Tree");
            tree->transform()->setPosition({float(i % 40) * 2 - 40, 1, float(i / 40) * 2 - 24.5f});
            tree->setLayer(kObstacles);
            tree->AddComponent<engine::BoxCollider>();
            tree->AddComponent<engine::MeshRenderer>()->setSharedMaterials({material.get()});
            tree->AddComponent<OccludableObject>();
        }
        manager = camera->AddComponent<AvatarOcclusionManager>();
        manager->avatarTarget = companion->transform();
        manager->obstacleLayers = 1 << kObstacles;
        world.Step(1.0 / 60);
    }
};

void BM_OcclusionCheck(benchmark::State& state) {
    OcclusionScene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.manager->CheckOcclusion();
        benchmark::DoNotOptimize(scene.manager->currentlyOccluding.size());
    }
    state.counters["tinted"] = double(scene.manager->currentlyOccluding.size());
}
BENCHMARK(BM_OcclusionCheck)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Baseline: the ray-all query alone over the same scene.
void BM_OcclusionRaycastAllOnly(benchmark::State& state) {
    OcclusionScene scene(int(state.range(0)));
    for (auto _ : state) {
        auto hits = engine::Physics::RaycastAll({0, 1, -20}, {0, 0, 1}, 20, 1 << kObstacles);
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_OcclusionRaycastAllOnly)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A room of 20 planes: a floor in four pieces, four walls, and twelve furniture tops at several heights.
struct Room {
    engine::World world;
    engine::NavMeshSurface* surface = nullptr;

    Room() {
        world.MakeCurrent();
        auto plane = [this](engine::Vector3 at, engine::Vector3 euler, float hx, float hz) {
            engine::GameObject* go = world.CreateGameObject("TrackedPlane");
            go->transform()->setPosition(at);
            go->transform()->setRotation(engine::Quaternion::Euler(euler));
            auto* p = go->AddComponent<engine::TrackedPlane>();
            p->boundary = {{-hx, -hz}, {hx, -hz}, {hx * 1.1f, 0}, {hx, hz}, {-hx, hz}, {-hx * 1.1f, 0}};
        };
        for (int i = 0; i < 4; ++i)
            plane({float(i % 2) * 3 - 1.5f, 0, float(i / 2) * 3 - 1.5f}, {0, 0, 0}, 1.6f, 1.6f);
        for (int i = 0; i < 4; ++i) {
            const float a = float(i) * 90;
            const float r = 3.2f;
            plane({r * std::sin(a * 3.14159265f / 180), 1.2f, -r * std::cos(a * 3.14159265f / 180)},
                  {-90, a, 0}, 3, 1.2f);
        }
        for (int i = 0; i < 12; ++i)
            plane({float(i % 4) * 1.4f - 2.1f, 0.4f + 0.1f * float(i % 3), float(i / 4) * 1.6f - 1.6f},
                  {0, 0, 0}, 0.4f, 0.3f);
        surface = world.CreateGameObject("NavMesh")->AddComponent<engine::NavMeshSurface>();
    }
};

void BM_NavMeshRebuild20Planes(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        room.surface->RemoveData();  // a build from nothing, not one that finds its input unchanged
        room.surface->BuildNavMesh();
        benchmark::DoNotOptimize(room.surface->polygonCount());
    }
    state.counters["polygons"] = room.surface->polygonCount();
    state.counters["patches"] = room.surface->sourcePatchCount();
}
BENCHMARK(BM_NavMeshRebuild20Planes)->Unit(benchmark::kMicrosecond);

// The usual rebuild while a room is scanned: one plane changed. A wall (never walkable) costs only the walk
// over the planes; a table top costs a full build.
void BM_NavMeshRebuildAfterOnePlaneChanged(benchmark::State& state) {
    Room room;
    room.surface->BuildNavMesh();
    std::vector<engine::TrackedPlane*> planes = room.world.FindObjectsOfType<engine::TrackedPlane>();
    engine::TrackedPlane* changed = planes[size_t(state.range(0))];
    const std::vector<engine::Vector2> a = changed->boundary;
    std::vector<engine::Vector2> b = a;
    for (auto& p : b) p = p * 0.9f;
    bool grow = false;
    for (auto _ : state) {
        changed->boundary = (grow = !grow) ? b : a;
        room.surface->BuildNavMesh();
        benchmark::DoNotOptimize(room.surface->polygonCount());
    }
    state.SetLabel(changed->normal().y > 0.5f ? "a table top" : "a wall");
}
BENCHMARK(BM_NavMeshRebuildAfterOnePlaneChanged)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

// Baseline: finding the planes and their world polygons, what a rebuild gathers before Recast runs.
void BM_NavMeshCollect20Planes(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        size_t n = 0;
        for (const engine::TrackedPlane* p : room.world.FindObjectsOfType<engine::TrackedPlane>())
            n += p->WorldBoundary().size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_NavMeshCollect20Planes)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
