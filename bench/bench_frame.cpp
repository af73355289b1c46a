// One frame tick with many components, and resuming many waiting frame tasks.
#include <benchmark/benchmark.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace {

class Spinner : public engine::Component {
    ENGINE_COMPONENT(Spinner, engine::Component)
public:
    float angle = 0;
    void Update() override { angle += 1.0f; }
};
ENGINE_REGISTER_COMPONENT(Spinner)

class Idle : public engine::Component {
    ENGINE_COMPONENT(Idle, engine::Component)
};
ENGINE_REGISTER_COMPONENT(Idle)

class Waiter : public engine::Component {
    ENGINE_COMPONENT(Waiter, engine::Component)
public:
    long resumes = 0;
    engine::Task Loop() {
        for (;;) {
            co_await engine::NextFrame{};
            ++resumes;
        }
    }
};
ENGINE_REGISTER_COMPONENT(Waiter)

// Cost per component of a frame where every component has an Update.
void BM_FrameTickUpdatingComponents(benchmark::State& state) {
    engine::World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.CreateGameObject("o")->AddComponent<Spinner>();
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameTickUpdatingComponents)->Arg(1000)->Arg(10000)->Arg(100000);

// Components without per-frame hooks cost nothing after their first frame.
void BM_FrameTickIdleComponents(benchmark::State& state) {
    engine::World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.CreateGameObject("o")->AddComponent<Idle>();
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameTickIdleComponents)->Arg(10000);

// Cost per task of resuming tasks that wait one frame at a time.
void BM_ResumeWaitingTasks(benchmark::State& state) {
    engine::World world;
    const int n = static_cast<int>(state.range(0));
    auto* w = world.CreateGameObject("w")->AddComponent<Waiter>();
    for (int i = 0; i < n; ++i) w->StartCoroutine(w->Loop());
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResumeWaitingTasks)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
