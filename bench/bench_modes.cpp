// One frame of the main scene in each mode, with the companion spawned and wired (embedded content,
// headless).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/Companion.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"

namespace {

namespace fs = std::filesystem;

void BM_MainSceneFrame(benchmark::State& state) {
    static const char* const kTargets[] = {"lobby", "chat", "island"};
    const char* target = kTargets[state.range(0)];
    const fs::path root = fs::temp_directory_path() / ("bench-modes-" + std::to_string(::getpid()));
    engine::Log::AddSink(std::make_shared<engine::CaptureLogSink>());
    ChatModeController::_isChat = false;  // the mode flags are process-wide; each run starts in the lobby
    DeafultModeController::_isLobby = true;
    {
        companion::CompanionOptions o;
        o.realTime = false;
        o.platform = engine::RuntimePlatform::LinuxEditor;
        o.settings.dataFolder = root / "data";
        o.settings.cacheFolder = root / "cache";
        o.settings.embeddedContentFolder = fs::path(COMPANION_BENCH_BINARY_DIR) / "content";
        o.settings.contentStorageBase.clear();
        companion::Companion c(o);
        for (int i = 0; i < 600; ++i) c.Tick();  // start-up, spawn and wiring
        if (std::string(target) != "lobby") {
            c.Send("GameManager", "GetDataFromReact",
                   std::string(R"({"message_type":"navigation","target":")") + target + "\"}");
        }
        for (int i = 0; i < 120; ++i) c.Tick();  // the transition's tweens end
        state.SetLabel(std::string(target) + (ChatModeController::_isChat ? " (chat on)" : "") +
                       (DeafultModeController::_isLobby ? " (lobby on)" : ""));
        for (auto _ : state) c.Tick();
        state.counters["objects"] = static_cast<double>(c.world().objectCount());
    }
    engine::Log::ClearSinks();
    fs::remove_all(root);
}
BENCHMARK(BM_MainSceneFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
