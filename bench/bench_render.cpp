// One lobby frame of the shipped module drawn at 1080 × 1920 on the software rasterizer (Mesa's llvmpipe
// behind surfaceless EGL), against the same frame's module work alone. Draw calls, renderers and UI
// elements per frame are reported as counters. Goal: the drawn frame within one 16.7 ms frame, and the
// module's own work per frame unchanged by rendering (headless runs draw only when asked).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/SceneRenderer.h"
#include "module/voice/ChatModeController.h"
#include "module/voice/DeafultModeController.h"

namespace {

namespace fs = std::filesystem;

// 0: the module's frame only; 1: the frame and its drawing; 2: the frame, its drawing and a read-back.
void BM_LobbyFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("bench-render-" + std::to_string(::getpid()));
    engine::Log::AddSink(std::make_shared<engine::CaptureLogSink>());
    ChatModeController::_isChat = false;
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
        for (int i = 0; i < 720; ++i) c.Tick();  // start-up, spawn, wiring and the costume's first look
        auto& renderer = c.world().Service<engine::SceneRenderer>();
        engine::RenderRequest request;
        request.width = static_cast<int>(state.range(1));
        request.height = request.width * 16 / 9;
        if (mode > 0 && !renderer.Draw(request)) {
            state.SkipWithError("no EGL display: rendering is off");
        } else {
            state.SetLabel(mode == 0   ? "module only"
                           : mode == 1 ? "module + draw"
                                       : "module + draw + read-back");
            for (auto _ : state) {
                c.Tick();
                if (mode == 1) renderer.Draw(request);
                if (mode == 2) benchmark::DoNotOptimize(renderer.Capture(request));
            }
            if (mode > 0) {
                const engine::RenderStats& s = renderer.lastStats();
                state.counters["drawCalls"] = s.drawCalls;
                state.counters["renderers"] = s.renderers;
                state.counters["uiElements"] = s.uiElements;
            }
        }
    }
    engine::Log::ClearSinks();
    fs::remove_all(root);
}
BENCHMARK(BM_LobbyFrame)->ArgsProduct({{0, 1, 2}, {1080}})->Args({1, 270})->Unit(benchmark::kMillisecond);

// The floor of any drawn frame on this machine: one camera clearing the picture, nothing drawn.
void BM_EmptyFrame(benchmark::State& state) {
    engine::World world;
    world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
    auto& renderer = world.Service<engine::SceneRenderer>();
    engine::RenderRequest request;
    request.width = static_cast<int>(state.range(0));
    request.height = request.width * 16 / 9;
    if (!renderer.Draw(request)) {
        state.SkipWithError("no EGL display: rendering is off");
        return;
    }
    for (auto _ : state) renderer.Draw(request);
}
BENCHMARK(BM_EmptyFrame)->Arg(1080)->Arg(270)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
