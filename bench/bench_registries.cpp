// The world's registries of colliders and animators as objects join and leave them: the time per object
// stays flat from 1k to 30k (the registries swap-remove or leave a hole; nothing scans them to remove one).
// And a find by kind that reads the per-type registry instead of walking every object.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"

namespace {

template <class T>
std::vector<T*> Populate(engine::World& world, int n) {
    std::vector<T*> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(world.CreateGameObject("o")->AddComponent<T>());
    return out;
}

// Disabling n components in the order they were enabled (the worst case of a list that erases), then
// enabling them again: the registry's own cost, without creating or destroying objects.
template <class T>
void LeaveAndRejoin(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::World world;
    const std::vector<T*> components = Populate<T>(world, n);
    for (auto _ : state) {
        for (T* c : components) c->setEnabled(false);
        for (T* c : components) c->setEnabled(true);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ColliderLeaveAndRejoin(benchmark::State& state) {
    LeaveAndRejoin<engine::BoxCollider>(state);
}
BENCHMARK(BM_ColliderLeaveAndRejoin)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_AnimatorLeaveAndRejoin(benchmark::State& state) {
    LeaveAndRejoin<engine::Animator>(state);
}
BENCHMARK(BM_AnimatorLeaveAndRejoin)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Creating n objects with a collider and destroying them all in one frame, in creation order.
template <class T>
void CreateAndDestroy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto world = std::make_unique<engine::World>();
        const std::vector<T*> components = Populate<T>(*world, n);
        world->Step(1.0 / 60);
        for (T* c : components) world->Destroy(c->gameObject());
        world->Step(1.0 / 60);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_CreateAndDestroyColliders(benchmark::State& state) {
    CreateAndDestroy<engine::BoxCollider>(state);
}
BENCHMARK(BM_CreateAndDestroyColliders)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_CreateAndDestroyAnimators(benchmark::State& state) {
    CreateAndDestroy<engine::Animator>(state);
}
BENCHMARK(BM_CreateAndDestroyAnimators)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Camera::main() in a world of n objects, the camera made last: costs what the cameras are, not a walk of
// every object (the pointer raycasters ask it for every pointer event).
void BM_MainCameraAmongObjects(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::World world;
    for (int i = 0; i < n; ++i) world.CreateGameObject("o");
    engine::GameObject* go = world.CreateGameObject("Main Camera");
    go->setTag("MainCamera");
    go->AddComponent<engine::Camera>();
    for (auto _ : state) benchmark::DoNotOptimize(engine::Camera::main());
}
BENCHMARK(BM_MainCameraAmongObjects)->Arg(1000)->Arg(10000)->Arg(30000);

}  // namespace

BENCHMARK_MAIN();
