// Frame time while costume service requests wait on a slow peer, against the same world with none: a
// pending request must cost a frame nothing that shows.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/net/HttpClient.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPending = 100;
constexpr double kFrame = 1.0 / 60.0;
// Far fewer frames than fit into the peer's one-second delay, so every request stays pending throughout.
constexpr int kFrames = 2000;

void PointAt(const std::string& baseUrl) {
    engine::Settings settings = engine::Settings::Current();
    settings.costumeServiceBaseUrl = baseUrl;
    engine::Settings::SetCurrent(settings);
}

void BM_FrameWithoutRequests(benchmark::State& state) {
    engine::World world;
    world.CreateGameObject("GameManager")->AddComponent<ReceivingCostumeDataFromServer>();
    world.Step(kFrame);
    for (auto _ : state) world.Step(kFrame);
}
BENCHMARK(BM_FrameWithoutRequests)->Iterations(kFrames)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void BM_FrameWith100PendingRequests(benchmark::State& state) {
    std::atomic<int> arrived{0};
    testing_support::LoopbackHttpServer peer([&](httplib::Server& s) {
        // One worker per request, so that all of them are taken in and held at once.
        s.new_task_queue = [] { return new httplib::ThreadPool(kPending + 8); };
        s.Get(std::string(ReceivingCostumeDataFromServer::kEquippedItemPath),
              [&](const httplib::Request&, httplib::Response& res) {
                  ++arrived;
                  std::this_thread::sleep_for(1s);
                  res.set_content(R"({"success":true,"message":"","data":[]})", "application/json");
              });
    });
    const engine::Settings saved = engine::Settings::Current();
    PointAt(peer.BaseUrl());
    {
        engine::World world;
        auto* client = world.CreateGameObject("GameManager")->AddComponent<ReceivingCostumeDataFromServer>();
        // Two requests a frame: the peer's short listen backlog drops bursts of connection attempts (they
        // retry later, still pending). Wait until the peer holds them, well within its one second.
        const auto deadline = std::chrono::steady_clock::now() + 600ms;
        for (int started = 0; arrived < kPending && std::chrono::steady_clock::now() < deadline;) {
            for (int i = 0; i < 2 && started < kPending; ++i, ++started)
                ReceivingCostumeDataFromServer::GettingEquippedDataFromURL(*client, client);
            world.Step(kFrame);
            std::this_thread::sleep_for(2ms);
        }
        if (world.Service<engine::HttpClient>().ActiveCount() != kPending)
            state.SkipWithError("a request ended before the measurement");
        state.counters["held_by_peer"] = arrived.load();

        for (auto _ : state) world.Step(kFrame);

        state.counters["pending_at_end"] =
            static_cast<double>(world.Service<engine::HttpClient>().ActiveCount());
    }  // the world goes, and with it the tasks and their requests
    engine::Settings::SetCurrent(saved);
}
BENCHMARK(BM_FrameWith100PendingRequests)->Iterations(kFrames)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
