// Start-up to the spawned companion with a warm cache (with the shipped catalogue and with one 100x as
// large), and scene switches with the default scenes and with scenes of 10 000 objects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Companion.h"
#include "engine/content/ContentCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/log/Log.h"
#include "module/scenes/SceneController.h"
#include "support/ContentStorage.h"

namespace {

namespace fs = std::filesystem;

companion::CompanionOptions Headless(const fs::path& root) {
    companion::CompanionOptions o;
    o.realTime = false;
    o.platform = engine::RuntimePlatform::LinuxEditor;
    o.settings.dataFolder = root / "data";
    o.settings.cacheFolder = root / "cache";
    o.settings.embeddedContentFolder = fs::path(COMPANION_BENCH_BINARY_DIR) / "content";
    o.settings.contentStorageBase.clear();
    return o;
}

// Frames until the main scene's companion exists.
int RunToCompanion(companion::Companion& c) {
    for (int frame = 1; frame <= 2000; ++frame) {
        c.Tick();
        if (engine::GameObject* bexo = c.world().Find("BEXO_v4(Clone)");
            bexo && SceneController::Instance && !SceneController::Instance->isTransitioning)
            return frame;
    }
    return -1;
}

void BM_WarmStartupToSpawnedCompanion(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("bench-startup-" + std::to_string(::getpid()));
    engine::Log::AddSink(std::make_shared<engine::CaptureLogSink>());  // keep the log off the terminal
    {
        companion::Companion warmUp(Headless(root));
        RunToCompanion(warmUp);
    }
    int frames = 0;
    for (auto _ : state) {
        companion::Companion c(Headless(root));
        frames = RunToCompanion(c);
        if (frames < 0) state.SkipWithError("the companion never appeared");
    }
    state.counters["frames"] = frames;
    engine::Log::ClearSinks();
    fs::remove_all(root);
}
BENCHMARK(BM_WarmStartupToSpawnedCompanion)->Unit(benchmark::kMillisecond);

// The shipped content with every labelled catalogue entry listed 100 times (99 more keys of the same kind,
// bundle, labels and dependencies): the start-up loads 100x the "Material"-labelled assets and resolves
// its keys in a catalogue 50x larger. Linear work, compared with the row above in the same run.
fs::path HundredfoldContent(const fs::path& root) {
    const fs::path shipped = fs::path(COMPANION_BENCH_BINARY_DIR) / "content";
    const fs::path content = root / "content";
    const fs::path android = content / "storage/public/remote_resources/Android";
    fs::create_directories(android);
    fs::create_symlink(shipped / "app", content / "app");
    fs::create_symlink(shipped / "storage/public/remote_resources/lobby_background",
                       content / "storage/public/remote_resources/lobby_background");
    for (const auto& entry : fs::directory_iterator(shipped / "storage/public/remote_resources/Android")) {
        if (entry.path().filename() != "catalog_1.0.0.json")
            fs::create_symlink(entry.path(), android / entry.path().filename());
    }
    std::ifstream in(shipped / "storage/public/remote_resources/Android/catalog_1.0.0.json");
    auto catalogue = engine::data::Json::parse(in);
    auto& assets = catalogue["assets"];
    const auto original = assets;
    for (int copy = 1; copy < 100; ++copy) {
        for (auto asset : original) {
            if (!asset.contains("labels") || asset["labels"].empty()) continue;
            asset["key"] = asset["key"].get<std::string>() + "_copy" + std::to_string(copy);
            assets.push_back(std::move(asset));
        }
    }
    std::ofstream(android / "catalog_1.0.0.json") << catalogue.dump();
    return content;
}

void BM_WarmStartupWithAHundredfoldLabelledCatalogue(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("bench-startup-100x-" + std::to_string(::getpid()));
    fs::remove_all(root);
    engine::Log::AddSink(std::make_shared<engine::CaptureLogSink>());
    companion::CompanionOptions options = Headless(root);
    options.settings.embeddedContentFolder = HundredfoldContent(root);
    {
        companion::Companion warmUp(options);
        RunToCompanion(warmUp);
    }
    int frames = 0;
    for (auto _ : state) {
        companion::Companion c(options);
        frames = RunToCompanion(c);
        if (frames < 0) state.SkipWithError("the companion never appeared");
    }
    state.counters["frames"] = frames;
    engine::Log::ClearSinks();
    fs::remove_all(root);
}
BENCHMARK(BM_WarmStartupWithAHundredfoldLabelledCatalogue)->Unit(benchmark::kMillisecond);

// The default content's two scenes, then one full round trip per iteration.
void BM_SceneSwitchRoundTripDefaultScenes(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("bench-switch-" + std::to_string(::getpid()));
    engine::Log::AddSink(std::make_shared<engine::CaptureLogSink>());
    companion::Companion c(Headless(root));
    if (RunToCompanion(c) < 0) state.SkipWithError("start-up failed");
    for (auto _ : state) {
        SceneController::Instance->SwitchToCustomizationScene();
        c.Tick();
        SceneController::Instance->SwitchToMainScene();
        c.Tick();
    }
    engine::Log::ClearSinks();
    fs::remove_all(root);
}
BENCHMARK(BM_SceneSwitchRoundTripDefaultScenes)->Unit(benchmark::kMicrosecond);

std::string BigScene(const std::string& name, int roots, int childrenPerRoot,
                     const std::string& childComponents = {}) {
    std::string s = R"({"scene": ")" + name + R"(", "objects": [)";
    for (int r = 0; r < roots; ++r) {
        if (r) s += ",";
        s += R"({"name": "Root)" + std::to_string(r) + R"(", "children": [)";
        for (int c = 0; c < childrenPerRoot; ++c) {
            if (c) s += ",";
            s += R"({"name": "Child)" + std::to_string(c) + R"(")";
            if (!childComponents.empty()) s += R"(, "components": [)" + childComponents + "]";
            s += "}";
        }
        s += "]}";
    }
    return s + "]}";
}

// One switch (objects swapped, the active scene set the next frame) with 10 000 objects in each scene, the
// leaves carrying `childComponents`.
void SwitchScenesOf10000Objects(benchmark::State& state, const std::string& childComponents) {
    engine::Log::AddSink(std::make_shared<engine::CaptureLogSink>());
    testing_support::ContentStorage storage("bench_switch");
    storage.Write(
        {{"scenes/MainScene.json", BigScene("MainScene", 100, 99, childComponents)},
         {"scenes/FittingRoom_Scene.json", BigScene("FittingRoom_Scene", 100, 99, childComponents)}},
        {{"MainScene", "scene", "scenes/MainScene.json"},
         {"FittingRoom_Scene", "scene", "scenes/FittingRoom_Scene.json"}});
    engine::World world;
    auto& content = world.Service<engine::ContentCatalogue>();
    content.SetCacheFolder(storage.cache());
    auto catalog = content.LoadContentCatalogAsync(storage.CatalogUrl());
    for (int i = 0; i < 100 && !catalog.IsDone(); ++i) world.Step(1.0 / 60);
    SceneController::Instance = nullptr;
    auto* controller = world.CreateGameObject("GameManager")->AddComponent<SceneController>();
    controller->preloadBothScenes = true;
    controller->StartCoroutine(controller->LoadMultiScenesAsync());
    for (int i = 0; i < 600 && controller->isTransitioning; ++i) world.Step(1.0 / 60);
    if (!controller->IsSceneLoaded("FittingRoom_Scene")) state.SkipWithError("scenes did not load");
    bool toFitting = true;
    for (auto _ : state) {
        if (toFitting) {
            controller->SwitchToCustomizationScene();
        } else {
            controller->SwitchToMainScene();
        }
        world.Step(1.0 / 60);
        toFitting = !toFitting;
    }
    state.counters["objects"] = static_cast<double>(world.objectCount());
    engine::Log::ClearSinks();
}

void BM_SceneSwitch10000Objects(benchmark::State& state) {
    SwitchScenesOf10000Objects(state, {});
}
BENCHMARK(BM_SceneSwitch10000Objects)->Unit(benchmark::kMicrosecond);

// The leaves of shipped 3D scenes and bundles carry a mesh renderer more than anything else.
void BM_SceneSwitch10000ObjectsWithComponents(benchmark::State& state) {
    SwitchScenesOf10000Objects(state, R"({"type": "MeshRenderer"})");
}
BENCHMARK(BM_SceneSwitch10000ObjectsWithComponents)->Unit(benchmark::kMicrosecond);

// Baseline of the above: one flag flipped on each of the 20 000 objects a switch turns off or on, each
// object allocated on its own as objects are.
void BM_FlipAFlagPer20000Objects(benchmark::State& state) {
    struct Flagged {
        bool active = true;
        char rest[120] = {};
    };
    std::vector<std::unique_ptr<Flagged>> objects;
    for (int i = 0; i < 20000; ++i) objects.push_back(std::make_unique<Flagged>());
    for (auto _ : state) {
        for (auto& o : objects) o->active = !o->active;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlipAFlagPer20000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
