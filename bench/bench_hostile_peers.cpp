// The player's side against hostile or broken peers on loopback: a costume-service reply that never ends
// (1 GiB announced, or chunked without end) against a normal reply, and a peer that accepts and never
// answers, reported after the stall setting (15 s by default). Counters: frames and the longest frame
// while the request ran, the process's peak resident memory, and the seconds until the error line.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/Companion.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "module/shop/ReceivingCostumeDataFromServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/MisbehavingPeer.h"
#include "support/RawCaptureServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::MisbehavingPeer;

// Has no behaviour of its own; it gives RunRequest a caller that sits on a different object from
// the client.
class Caller : public engine::Component {
    ENGINE_COMPONENT(Caller, engine::Component)
};
ENGINE_REGISTER_COMPONENT(Caller)

double PeakRssMiB() {
    // Linux reports ru_maxrss in KiB, so 51 200 becomes 50 MiB. It is the peak of the whole
    // process and never falls: a later benchmark reports at least what an earlier one reached,
    // which is why the normal reply is registered first as the baseline.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One equipped-item GET against `baseUrl`, frames stepped until it ends (at most `limit`).
void RunRequest(benchmark::State& state, const std::string& baseUrl, std::chrono::seconds limit) {
    // `longestMs` and `frames` run on across iterations, while `seconds` is overwritten by each
    // one. With five iterations the frames counter is the total of five requests and
    // seconds_to_end belongs to the last.
    double longestMs = 0;
    int frames = 0;
    double seconds = 0;
    engine::ScopedLogCapture log;
    for (auto _ : state) {
        engine::World world;  // settings belong to the world: set them once it is the current one
        engine::Settings settings = engine::Settings::Current();
        settings.costumeServiceBaseUrl = baseUrl;
        engine::Settings::SetCurrent(settings);
        auto* client = world.CreateGameObject("GameManager")->AddComponent<ReceivingCostumeDataFromServer>();
        auto* caller = world.CreateGameObject("Caller")->AddComponent<Caller>();
        const auto start = Clock::now();
        const auto request = ReceivingCostumeDataFromServer::GettingEquippedDataFromURL(*caller, client);
        // Ends when the request does or when `limit` has passed. In the second case the request is
        // still running and goes with the world at the end of the iteration, and the seconds
        // reported are about the limit.
        while (request.Running() && Clock::now() - start < limit) {
            const auto before = Clock::now();
            world.Step(1.0 / 60.0);
            // Each step is timed alone, so one frame held up by the incoming reply shows here even
            // if the average stays low.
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
    std::string label = "no error";
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The loop does not stop at a match, so the label is the last error line of all iterations.
    for (const std::string& line : log->Texts())
        if (line.rfind("GET Error: ", 0) == 0) label = line;
    state.SetLabel(label);
}

void BM_NormalReply(benchmark::State& state) {
    testing_support::RawCaptureServer peer(R"({"success":true,"message":"","data":[]})");
    RunRequest(state, peer.BaseUrl(), std::chrono::seconds(10));
}
BENCHMARK(BM_NormalReply)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EndlessChunkedReply(benchmark::State& state) {
    // The flag is the only difference from the announced case: false sends the body in chunks,
    // true announces a length first.
    MisbehavingPeer peer(MisbehavingPeer::Mode::Endless, false);
    RunRequest(state, peer.BaseUrl(), std::chrono::seconds(60));
    // Read after the last request's world is gone. Set beside peak_rss_MiB, it tells how much body
    // was sent against how much memory the process took.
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
    // The 90-second limit lies well above the 15-second stall default, so the stall setting should
    // end the request, not the limit. One iteration is enough, as each waits out the full stall
    // time.
    MisbehavingPeer peer(MisbehavingPeer::Mode::Silent);
    RunRequest(state, peer.BaseUrl(), std::chrono::seconds(90));
}
BENCHMARK(BM_PeerThatNeverAnswers)->Iterations(1)->Unit(benchmark::kMillisecond);

// The start-up against a content storage whose companion template stalls halfway, with the default stall
// setting: the seconds until "Download failed for " is the figure.
void BM_BundleThatStallsMidTransfer(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path staged = fs::path(COMPANION_BENCH_BINARY_DIR) / "content";
    const std::string stalled = "/public/remote_resources/Android/templates/BEXO_v4.json";
    // The leading "." keeps the joined path relative. The request path starts with "/", and
    // appending an absolute path with the / operator would discard the `staged` folder in front of
    // it.
    std::ifstream in(staged / "storage" / ("." + stalled), std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Written by this thread and read by a server thread, hence atomic. It is declared before the
    // server, whose handler refers to it.
    std::atomic<bool> release{false};
    testing_support::LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            if (req.path == stalled) {
                // Announces the full length but delivers half. The first call, at offset 0, writes
                // original.size() / 2 bytes; the next arrives with a non-zero offset, sends
                // nothing and holds the connection open.
                res.set_content_provider(original.size(), "application/json",
                                         [&](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0)
                                                 return sink.write(original.data(), original.size() / 2);
                                             // 9000 waits of 10 ms make 90 seconds, the same as
                                             // the limit of the tick loop below, so the stall
                                             // lasts as long as anyone watches for it. A closed
                                             // connection or `release` ends it sooner, and
                                             // returning false then aborts the transfer.
                                             for (int i = 0; i < 9000 && !release && sink.is_writable(); ++i)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                             return false;
                                         });
                return;
            }
            std::ifstream file(staged / "storage" / ("." + req.path), std::ios::binary);
            // The 404 covers a file that will not open as well as a path with "..", which could
            // otherwise climb out of the storage folder.
            if (req.path.find("..") != std::string::npos || !file) {
                res.status = 404;
                return;
            }
            res.set_content(
                std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()},
                "application/octet-stream");
        });
    });
    // The process id keeps runs going on at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("bench-stall-" + std::to_string(::getpid()));
    double seconds = 0;
    for (auto _ : state) {
        // Each iteration starts with empty data and cache folders, so no template kept from an
        // earlier run can stand in for the download.
        fs::remove_all(root);
        engine::ScopedLogCapture log;
        companion::CompanionOptions o;
        o.realTime = false;
        o.platform = engine::RuntimePlatform::LinuxEditor;
        o.settings.dataFolder = root / "data";
        o.settings.cacheFolder = root / "cache";
        o.settings.embeddedContentFolder = staged;
        o.settings.contentStorageBase = server.BaseUrl();
        companion::Companion c(o);
        const auto start = Clock::now();
        while (!log->ContainsSubstring("Download failed for ") &&
               Clock::now() - start < std::chrono::seconds(90)) {
            c.Tick();
            // A short pause between ticks leaves processor time to the server and transfer threads
            // instead of spinning on the log check.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Tells the two ways out of the loop apart: with "no line", the seconds are only the
        // 90-second limit, not a measured report time.
        state.SetLabel(log->ContainsSubstring("Download failed for ") ? "Download failed for ... logged"
                                                                      : "no line");
    }
    // Set before the server goes out of scope, so a handler still in its wait loop leaves within
    // about 10 ms instead of using up its 90 seconds.
    release = true;
    fs::remove_all(root);
    state.counters["seconds_to_line"] = seconds;
}
BENCHMARK(BM_BundleThatStallsMidTransfer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
