// One frame tick with many components, resuming many waiting frame tasks and destroying many objects, each
// next to its baseline: a bare loop of virtual calls on as many heap objects, a std::function call per
// task.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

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

// Baseline of the above: one virtual call per object on as many separately allocated objects.
struct Ticking {
    virtual ~Ticking() = default;
    virtual void Update() = 0;
};
struct TickingSpinner final : Ticking {
    float angle = 0;
    void Update() override { angle += 1.0f; }
};
// The call stays a real virtual call: no speculative inlining of the one override this file has.
__attribute__((optimize("no-devirtualize-speculatively", "no-devirtualize"))) void BM_BareVirtualLoop(
    benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Ticking>> objects;
    for (int i = 0; i < n; ++i) objects.push_back(std::make_unique<TickingSpinner>());
    for (auto _ : state) {
        for (auto& o : objects) o->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareVirtualLoop)->Arg(1000)->Arg(10000)->Arg(100000);

// The same loop on objects as large as the components above (a Spinner's bytes, its state after a header
// of a component's size), made one after another: at 100 000 the tick is bound by the bytes it streams,
// and this row streams as many.
struct SizedTickingSpinner final : Ticking {
    char header[sizeof(engine::Component) - sizeof(Ticking)] = {};
    float angle = 0;
    void Update() override { angle += 1.0f; }
};
static_assert(sizeof(SizedTickingSpinner) == sizeof(Spinner));
__attribute__((optimize("no-devirtualize-speculatively", "no-devirtualize"))) void
BM_BareVirtualLoopComponentSized(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Ticking>> objects;
    objects.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) objects.push_back(std::make_unique<SizedTickingSpinner>());
    for (auto _ : state) {
        for (auto& o : objects) o->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareVirtualLoopComponentSized)->Arg(1000)->Arg(10000)->Arg(100000);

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

// n tasks of one component, each waiting one frame at a time, past their first frame.
void StartWaitingTasks(engine::World& world, int n) {
    auto* w = world.CreateGameObject("w")->AddComponent<Waiter>();
    for (int i = 0; i < n; ++i) w->StartCoroutine(w->Loop());
    world.Step(1.0 / 60);
}

// n callables that each count a call in `count`.
std::vector<std::function<void()>> CountingCalls(int n, long& count) {
    std::vector<std::function<void()>> calls;
    for (int i = 0; i < n; ++i) calls.emplace_back([&count] { ++count; });
    return calls;
}

// Cost per task of resuming tasks that wait one frame at a time.
void BM_ResumeWaitingTasks(benchmark::State& state) {
    engine::World world;
    const int n = static_cast<int>(state.range(0));
    StartWaitingTasks(world, n);
    for (auto _ : state) world.Step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResumeWaitingTasks)->Arg(1000)->Arg(10000);

// Baseline of the above: one std::function call per task.
void BM_StdFunctionCall(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    long resumes = 0;
    const auto calls = CountingCalls(n, resumes);
    for (auto _ : state) {
        for (auto& call : calls) call();
        benchmark::DoNotOptimize(resumes);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdFunctionCall)->Arg(1000)->Arg(10000);

// The two above in one benchmark, timed in alternating slices of 32 frames (tens of microseconds), so that
// both see the same machine: on a shared host a core's speed can halve for a fraction of a second, and two
// benchmarks run one after the other can land on either side of such a change. Reports the time of one
// resume, of one call, and their ratio.
void BM_ResumeAgainstStdFunction(benchmark::State& state) {
    constexpr int kFramesPerSlice = 32;
    using Clock = std::chrono::steady_clock;
    const int n = static_cast<int>(state.range(0));
    engine::World world;
    StartWaitingTasks(world, n);
    long calls = 0;
    const auto functions = CountingCalls(n, calls);
    Clock::duration resuming{}, calling{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int f = 0; f < kFramesPerSlice; ++f) world.Step(1.0 / 60);
        const auto resumed = Clock::now();
        for (int f = 0; f < kFramesPerSlice; ++f) {
            for (auto& call : functions) call();
            benchmark::DoNotOptimize(calls);
        }
        const auto called = Clock::now();
        resuming += resumed - start;
        calling += called - resumed;
    }
    const double items = static_cast<double>(state.iterations()) * kFramesPerSlice * n;
    const double resumeNs = std::chrono::duration<double, std::nano>(resuming).count() / items;
    const double callNs = std::chrono::duration<double, std::nano>(calling).count() / items;
    state.counters["resume_ns"] = resumeNs;
    state.counters["call_ns"] = callNs;
    state.counters["ratio"] = resumeNs / callNs;
}
BENCHMARK(BM_ResumeAgainstStdFunction)->Arg(1000)->Arg(10000);

// Destroying n updating objects (roots of one scene) in one frame: the time per object stays flat.
void BM_DestroyUpdatingObjects(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::unique_ptr<engine::World> world;
    std::vector<engine::GameObject*> objects;
    for (auto _ : state) {
        state.PauseTiming();
        objects.clear();
        world.reset();
        world = std::make_unique<engine::World>();
        for (int i = 0; i < n; ++i) {
            objects.push_back(world->CreateGameObject("o"));
            objects.back()->AddComponent<Spinner>();
        }
        world->Step(1.0 / 60);
        state.ResumeTiming();
        for (engine::GameObject* o : objects) world->Destroy(o);
        world->Step(1.0 / 60);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DestroyUpdatingObjects)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
