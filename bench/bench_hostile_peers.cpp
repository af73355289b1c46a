// The player's side against hostile or broken peers on loopback: a costume-service reply that never ends
// (1 GiB announced, or chunked without end) against a normal reply, and a peer that accepts and never
// answers, reported after the stall setting (15 s by default). Counters: frames and the longest frame
// while the request ran, the process's peak resident memory, and the seconds until the error line.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "support/MisbehavingPeer.h"
#include "support/RawCaptureServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::MisbehavingPeer;

class Caller : public engine::Component {
    ENGINE_COMPONENT(Caller, engine::Component)
};
ENGINE_REGISTER_COMPONENT(Caller)

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One equipped-item GET against `baseUrl`, frames stepped until it ends (at most `limit`).
void RunRequest(benchmark::State& state, const std::string& baseUrl, std::chrono::seconds limit) {
    engine::Settings settings = engine::Settings::Current();
    settings.costumeServiceBaseUrl = baseUrl;
    engine::Settings::SetCurrent(settings);
    double longestMs = 0;
    int frames = 0;
    double seconds = 0;
    engine::ScopedLogCapture log;
    for (auto _ : state) {
        engine::World world;
        auto* client = world.CreateGameObject("GameManager")->AddComponent<ReceivingCostumeDataFromServer>();
        auto* caller = world.CreateGameObject("Caller")->AddComponent<Caller>();
        const auto start = Clock::now();
        const auto request = ReceivingCostumeDataFromServer::GettingEquippedDataFromURL(*caller, client);
        while (request.Running() && Clock::now() - start < limit) {
            const auto before = Clock::now();
            world.Step(1.0 / 60.0);
            longestMs =
                std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            ++frames;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["frames"] = frames;
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["seconds_to_end"] = seconds;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.SetLabel(log->ContainsSubstring("GET Error: ") ? "GET Error logged" : "no error");
}

void BM_NormalReply(benchmark::State& state) {
    testing_support::RawCaptureServer peer(R"({"success":true,"message":"","data":[]})");
    RunRequest(state, peer.BaseUrl(), std::chrono::seconds(10));
}
BENCHMARK(BM_NormalReply)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EndlessChunkedReply(benchmark::State& state) {
    MisbehavingPeer peer(MisbehavingPeer::Mode::Endless, false);
    RunRequest(state, peer.BaseUrl(), std::chrono::seconds(60));
    state.counters["peer_sent_MiB"] = static_cast<double>(peer.BodyBytesSent()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EndlessChunkedReply)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OneGiBAnnouncedReply(benchmark::State& state) {
    MisbehavingPeer peer(MisbehavingPeer::Mode::Endless, true);
    RunRequest(state, peer.BaseUrl(), std::chrono::seconds(60));
    state.counters["peer_sent_MiB"] = static_cast<double>(peer.BodyBytesSent()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OneGiBAnnouncedReply)->Iterations(5)->Unit(benchmark::kMillisecond);

// With the default stall setting: the seconds until "GET Error: " is the figure.
void BM_PeerThatNeverAnswers(benchmark::State& state) {
    MisbehavingPeer peer(MisbehavingPeer::Mode::Silent);
    RunRequest(state, peer.BaseUrl(), std::chrono::seconds(90));
}
BENCHMARK(BM_PeerThatNeverAnswers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
