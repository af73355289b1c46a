// Host messages per second through InfoFromReact: the entry called directly, and the whole road from the
// host inbox (post, delivery at frame start, call by name) to a routed callee. The callees are the real
// controllers, left unwired: each routed call ends in the one line the callee logs for that (no companion
// cameras, no camera to zoom), and those lines are how a run checks that every message was routed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/bridge/InfoFromReact.h"
#include "module/voice/ChatModeController.h"
#include "module/wardrobe/FiitingRoomController.h"

namespace {

constexpr std::string_view kChat = R"({"message_type":"navigation","target":"chat"})";
constexpr std::string_view kFullscreen =
    R"({"message_type":"navigation","target":"shop","fullscreen": "true"})";
constexpr std::string_view kWallpaper =
    R"({"message_type":"user_data","user": {"lobby_wallpaper": "ui/background/lobby/gradient_lightblue.png"}})";

// What the unwired chat mode and fitting-room view log when a routed call reaches them.
constexpr std::string_view kChatUnwired = "Chat mode has no cameras yet: the companion is not wired.";
constexpr std::string_view kNoCamera = "CameraMain is null and no Main Camera exists!";

long long g_routed = 0;

struct Module {
    engine::World world;
    InfoFromReact* info = nullptr;

    Module() {
        engine::Log::AddSink(std::make_shared<engine::CallbackLogSink>([](const engine::LogLine& line) {
            if (line.text == kChatUnwired || line.text == kNoCamera) ++g_routed;
        }));
        engine::Scene* main = world.sceneManager().CreateScene("MainScene");
        world.sceneManager().SetActiveScene(main);
        engine::GameObject* gameManager = world.CreateGameObject("GameManager", main);
        info = gameManager->AddComponent<InfoFromReact>();
        info->CMC = world.CreateGameObject("ControllerTower", main)->AddComponent<ChatModeController>();
        info->FRC =
            world.CreateGameObject("FittingRoomController", main)->AddComponent<FiitingRoomController>();
        world.Step(1.0 / 60);
    }
    ~Module() { engine::Log::ClearSinks(); }
};

void Report(benchmark::State& state, long long routedBefore, long long expectedPerIteration) {
    state.SetItemsProcessed(state.iterations() * expectedPerIteration);
    if (g_routed - routedBefore != static_cast<long long>(state.iterations()) * expectedPerIteration)
        state.SkipWithError("a message was not routed");
}

void BM_GetDataFromReact(benchmark::State& state, std::string_view message) {
    Module module;
    const std::string text(message);
    const long long before = g_routed;
    // The copy is what a call by name makes of the host's text too.
    for (auto _ : state) module.info->GetDataFromReact(text);
    Report(state, before, 1);
}
BENCHMARK_CAPTURE(BM_GetDataFromReact, chat, kChat);
BENCHMARK_CAPTURE(BM_GetDataFromReact, shop_fullscreen, kFullscreen);

// Wallpaper stored, no loader and no costume client: the parse and the shared values only.
void BM_GetUserDataFromReact(benchmark::State& state) {
    Module module;
    const std::string text(kWallpaper);
    for (auto _ : state) module.info->GetUserDataFromReact(text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetUserDataFromReact);

// The host's road: messages posted to the inbox, delivered by name at the start of one frame.
void BM_HostInboxToRoutedCallee(benchmark::State& state) {
    Module module;
    const int perFrame = static_cast<int>(state.range(0));
    const std::string text(kChat);
    const long long before = g_routed;
    for (auto _ : state) {
        for (int i = 0; i < perFrame; ++i)
            module.world.PostHostMessage("GameManager", "GetDataFromReact", text);
        module.world.Step(1.0 / 60);
    }
    Report(state, before, perFrame);
}
BENCHMARK(BM_HostInboxToRoutedCallee)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
