// A cold download of a bundle over loopback through the content catalogue (HTTP, SHA-256 taken while the
// bytes are written, atomic move into the cache), against the same transfer into memory alone, copying the
// same bytes in memory, and writing them to a file: the goal is the download within 2x of the file write.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/content/ContentCatalogue.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "support/ContentStorage.h"
#include "support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;
// 16 * 1024 * 1024 is 16 777 216 bytes. The four benchmarks each process this many per iteration,
// so their throughput figures describe the same amount of data.
constexpr size_t kBundleBytes = 16 * 1024 * 1024;

// Fills the string with a fixed pattern, so repeated calls give identical bytes. Each byte is bits
// 24 to 31 of i times the constant: i = 1 gives 0x9E3779B1 and so 0x9E, i = 2 gives 0x13C6EF362
// and so 0x3C.
std::string Bundle() {
    std::string bytes(kBundleBytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
    return bytes;
}

void BM_ColdBundleDownloadOverLoopback(benchmark::State& state) {
    // Paired with the ClearSinks at the end. The library may call this function several times
    // while it settles on an iteration count, and without the pairing sinks would pile up.
    engine::Log::AddSink(std::make_shared<engine::CaptureLogSink>());
    const std::string bytes = Bundle();
    testing_support::ContentStorage storage("bench_download");
    storage.Write({{"big/bundle.bin", bytes}}, {{"Big", "blob", "big/bundle.bin"}});
    // Read once into memory before the server starts, so the handler does no file access of its
    // own.
    const std::string catalog = [&] {
        std::ifstream in(storage.bundleFolder() / "catalog_1.0.0.json");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // The handlers hold `catalog` and `bytes` by reference. Both are declared before the server
    // and so outlive it; keep that order.
    testing_support::LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get("/public/remote_resources/Android/catalog_1.0.0.json",
              [&](const httplib::Request&, httplib::Response& r) {
                  r.set_content(catalog, "application/json");
              });
        s.Get("/public/remote_resources/Android/big/bundle.bin",
              [&](const httplib::Request&, httplib::Response& r) {
                  r.set_content(bytes, "application/octet-stream");
              });
    });
    engine::World world;
    auto& content = world.Service<engine::ContentCatalogue>();
    content.SetCacheFolder(storage.cache());
    // The catalog is loaded ahead of the timed loop, so its transfer is not part of the result.
    auto loaded =
        content.LoadContentCatalogAsync(server.Url("/public/remote_resources/Android/catalog_1.0.0.json"));
    while (!loaded.IsDone()) world.Step(1.0 / 60);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Makes each iteration cold, since a bundle left by the previous one could be served from
        // the cache. The clearing itself falls inside the measured time.
        content.ClearCache();
        auto download = content.DownloadDependenciesAsync("Big");
        // Frames are stepped back to back without sleeping, so `frames` counts how often the
        // operation was polled, not sixtieths of a second.
        while (!download.IsDone()) {
            world.Step(1.0 / 60);
            ++frames;
        }
        if (download.Status() != engine::AsyncOperationStatus::Succeeded)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleBytes));
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    engine::Log::ClearSinks();
}
// Wall-clock time is used because the server works on other threads, and the CPU time of this
// thread would miss the waiting.
BENCHMARK(BM_ColdBundleDownloadOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transfer alone: the same bytes from the same server into memory through the world's HTTP client,
// with no file and no hash (what loopback HTTP itself costs here).
void BM_SameBytesOverLoopbackIntoMemory(benchmark::State& state) {
    const std::string bytes = Bundle();
    testing_support::LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get("/big/bundle.bin", [&](const httplib::Request&, httplib::Response& r) {
            r.set_content(bytes, "application/octet-stream");
        });
    });
    engine::World world;
    auto& http = world.Service<engine::HttpClient>();
    for (auto _ : state) {
        // Built anew in each iteration because Send is handed the request by move.
        engine::HttpRequest request;
        request.url = server.Url("/big/bundle.bin");
        engine::HttpOperation operation = http.Send(std::move(request));
        while (!operation.IsDone()) world.Step(1.0 / 60);
        // The body size is the success test: an error reply or a shortened body differs from 16
        // MiB and marks the run as failed.
        if (operation.Response().body.size() != kBundleBytes) state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleBytes));
}
BENCHMARK(BM_SameBytesOverLoopbackIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopySameBytesInMemory(benchmark::State& state) {
    const std::string bytes = Bundle();
    // Allocated and zeroed before the loop, so neither allocation nor first-touch page faults
    // count towards the copy.
    std::string copy(kBundleBytes, '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // Nothing reads the copy, so without this the compiler could drop the memcpy.
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleBytes));
}
BENCHMARK(BM_CopySameBytesInMemory)->Unit(benchmark::kMillisecond);

void BM_CopySameBytesThroughAFile(benchmark::State& state) {
    const std::string bytes = Bundle();
    const fs::path file = fs::temp_directory_path() / "bench_download_copy.bin";
    for (auto _ : state) {
        // The temporary stream is destroyed at the end of the statement, so opening with
        // truncation, writing, flushing and closing all count. There is no sync, so the bytes may
        // still sit in the system's page cache.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::remove(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleBytes));
}
BENCHMARK(BM_CopySameBytesThroughAFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
