/*
 * Builds one engine world and keeps it running for a host. The constructor applies the options in
 * order: clock, settings, platform and paths, asset loaders, built-in assets and scenes, then the
 * optional sound, microphone and AR, and last the first scene. From then on the host drives it:
 * Send posts messages into the world, Tick runs a frame, and events and log lines leave through
 * the callbacks. Impl owns the world together with the assets, scene documents and text record
 * used with it, so the world has to be destroyed before them.
 */
#include "app/Companion.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/ar/ArDevice.h"
#include "engine/ar/RecordedRoom.h"
#include "engine/audio/AudioFile.h"
#include "engine/audio/AudioOutput.h"
#include "engine/audio/Microphone.h"
#include "engine/content/ContentCatalogue.h"
#include "engine/core/Layers.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/SceneData.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/HostBridge.h"
#include "engine/render/AssetLoaders.h"
#include "engine/ui/Text.h"

namespace companion {

namespace fs = std::filesystem;

namespace {

// The assets the built-in scenes name, shipped beside them in the read-only asset folder: materials
// ("materials/*.json") and meshes ("meshes/*.gltf"), each known by its file name without the extension.
class BuiltInAssets final : public engine::AssetSource {
public:
    // Reads the files of both folders into memory, passing each file's bytes to the loader for its
    // folder. Call it before any scene is parsed: a second load that meets the same type and key
    // replaces the asset, and pointers handed out by FindAsset would dangle.
    void Load(const fs::path& assetFolder) {
        using Loader = std::unique_ptr<engine::Asset> (*)(std::string_view, const std::string&, std::string&);
        const std::pair<const char*, std::pair<const char*, Loader>> kinds[] = {
            {"materials", {".json", engine::LoadMaterialAsset}},
            {"meshes", {".gltf", engine::LoadMeshAsset}}};
        for (const auto& [folder, kind] : kinds) {
            std::error_code ec;
            if (!fs::is_directory(assetFolder / folder, ec)) continue;
            // With an error code the iterator of an unreadable folder starts at its end, so the
            // folder counts as empty instead of throwing here. The extension test is
            // case-sensitive: "Wood.json" is taken, "Wood.JSON" is not.
            for (const auto& entry : fs::directory_iterator(assetFolder / folder, ec)) {
                if (!entry.is_regular_file() || entry.path().extension() != kind.first) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                std::string error;
                const std::string key = entry.path().stem().string();
                auto asset = kind.second(bytes.str(), key, error);
                // One bad file costs only its own asset; the rest still load.
                if (!asset) {
                    engine::Log::Error("Built-in asset skipped: " + entry.path().string() + ": " + error);
                    continue;
                }
                // The first half of the map key is the type the asset reports, not the folder it
                // came from. "materials/Wood.json" is therefore stored under that type and the key
                // "Wood".
                const std::string type(asset->assetType());
                assets_[{type, key}] = std::move(asset);
            }
        }
    }

    // Type and key must both match exactly. The map keeps ownership of the result; null means
    // there is no such asset.
    engine::Object* FindAsset(std::string_view assetType, std::string_view key) const override {
        auto it = assets_.find({std::string(assetType), std::string(key)});
        return it == assets_.end() ? nullptr : it->second.get();
    }

private:
    std::map<std::pair<std::string, std::string>, std::unique_ptr<engine::Asset>> assets_;
};

}  // namespace

struct Companion::Impl {
    std::unique_ptr<engine::World> world;
    BuiltInAssets builtInAssets;  // outlives the scene documents that refer to them
    std::vector<std::shared_ptr<engine::SceneDocument>> builtInScenes;
    std::shared_ptr<engine::LogSink> logSink;
    std::unordered_map<std::int64_t, std::string> shownTexts;  // by the Text's instance id
};

namespace {

// The app's read-only asset folder ships the built-in scenes as scene data under "scenes/".
void RegisterBuiltInScenes(engine::World& world, const fs::path& assetFolder,
                           const engine::AssetSource& assets,
                           std::vector<std::shared_ptr<engine::SceneDocument>>& keep) {
    const fs::path folder = assetFolder / "scenes";
    std::error_code ec;
    // Without the folder the app still starts, only with no built-in scene registered.
    if (!fs::is_directory(folder, ec)) {
        engine::Log::Warning("No built-in scenes in " + folder.string());
        return;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting makes the scenes register in the same
    // order on every machine.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string error;
        auto doc = engine::SceneDocument::ParseFile(file.string(), error, &assets);
        if (!doc) {
            engine::Log::Error("Built-in scene skipped: " + error);
            continue;
        }
        // Built-in scenes are known by their build path, "Scenes/<name>" (the camera scenes are opened so).
        const std::string relative = "Scenes/" + file.stem().string();
        // The scene's own name comes from the document, while the path comes from the file:
        // "BootstrapScene.json" gives "Scenes/BootstrapScene". The two may differ.
        world.sceneManager().RegisterBuiltInScene(doc->sceneName(), relative, doc->Builder(world));
        // Impl shares ownership of the document, so it lives on after this function, until the
        // world is gone.
        keep.push_back(std::move(doc));
    }
}

}  // namespace

Companion::Companion(CompanionOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    std::unique_ptr<engine::Clock> clock;
    // The manual clock is built with the fixed step from the options, so frame time does not
    // depend on how fast the host ticks.
    if (options_.realTime) {
        clock = std::make_unique<engine::SteadyClock>();
    } else {
        clock = std::make_unique<engine::ManualClock>(options_.fixedDelta);
    }
    // The world is the context of everything below: this companion's settings, platform and layers are its.
    impl_->world = std::make_unique<engine::World>(std::move(clock));
    engine::Settings::SetCurrent(options_.settings);
    // The user layers the content and the camera culling masks use.
    engine::Layers::Define(8, "Background");
    engine::Layers::Define(9, "Obstacles");
    engine::Layers::Define(10, "Ground");
    const engine::Settings& s = options_.settings;
    s.EnsureFolders();
    // A crash during a file replacement leaves its temporary behind; nothing of ours is writing yet.
    engine::data::AtomicFile::SweepStale(s.dataFolder);

    engine::Application::SetPlatform(options_.platform);
    engine::Application::SetPersistentDataPath(s.dataFolder.string());
    engine::Application::SetStreamingAssetsPath(s.ReadOnlyAssetFolder().string());
    engine::HostBridge::SetClassName(impl_->world.get(), s.hostBridgeClass);
    // A phone has no mouse: the components' mouse paths stay quiet there unless the host attaches one.
    impl_->world->Service<engine::Input>().SetMousePresent(
        options_.mouse.value_or(!engine::Application::IsMobilePlatform()));
    auto& content = impl_->world->Service<engine::ContentCatalogue>();
    content.SetCacheFolder(s.cacheFolder);
    content.RegisterLoader("material", engine::LoadMaterialAsset);
    content.RegisterLoader("texture", engine::LoadTextureAsset);
    content.RegisterLoader("mesh", engine::LoadMeshAsset);
    content.RegisterLoader("animator", engine::LoadAnimatorControllerAsset);
    // The assets must be in place before the next line, because scene parsing is given them to
    // look up what the scenes name.
    impl_->builtInAssets.Load(s.ReadOnlyAssetFolder());
    RegisterBuiltInScenes(*impl_->world, s.ReadOnlyAssetFolder(), impl_->builtInAssets, impl_->builtInScenes);
    content.RegisterLoader("audio", engine::LoadAudioClipAsset);
    if (options_.audioOutput) impl_->world->Service<engine::AudioOutput>().UseSystemDevice();
    // Any text other than "default" or empty is parsed as a simulated feed. If it can't be parsed,
    // the reason is logged and start-up goes on without that device.
    if (options_.microphone == "default") {
        impl_->world->Service<engine::Microphone>().UseSystemDevices();
    } else if (!options_.microphone.empty()) {
        std::string error;
        if (auto feed = engine::MicrophoneFeed::Parse(options_.microphone, error))
            impl_->world->Service<engine::Microphone>().UseSimulatedDevice("Simulated microphone",
                                                                           std::move(*feed));
        else
            engine::Log::Error(error);
    }
    // A room that fails to load is logged and does not stop start-up; the AR device is then simply
    // given no room.
    if (!options_.arRoom.empty()) {
        std::string error;
        auto room = engine::RecordedRoom::Load(options_.arRoom, error);
        if (room) {
            impl_->world->Service<engine::ArDevice>().SetRoom(std::move(room));
        } else {
            engine::Log::Error("AR room not loaded, AR is off: " + error);
        }
    }
    if (options_.logUiText) {
        // The hook keeps a raw pointer to Impl. That holds because Impl sits on the heap at a
        // fixed address and the world, which owns the hook, is destroyed first.
        impl_->world->AddHook(engine::FramePhase::EndOfFrame, [impl = impl_.get()] {
            for (engine::Text* text : impl->world->FindObjectsOfType<engine::Text>()) {
                // A text seen for the first time gets an empty record and falls through to be
                // stored. Emptied texts are recorded but not logged, so "A", then "", then "A"
                // again logs "A" twice.
                auto [it, fresh] = impl->shownTexts.try_emplace(text->GetInstanceID());
                if (!fresh && it->second == text->text) continue;
                it->second = text->text;
                if (!text->text.empty())
                    engine::Log::Info("[ui] " + text->gameObject()->name() + ": " + text->text);
            }
        });
    }
    // Loading comes last so that the scene finds the loaders, services and end-of-frame hook
    // already set up. An empty name opens no scene.
    if (!options_.firstScene.empty()) impl_->world->sceneManager().LoadScene(options_.firstScene);
}

Companion::~Companion() {
    // Members are destroyed in reverse order, which would leave the world until last. Resetting it
    // here ends it while the assets, scene documents and shown texts it may still use exist.
    impl_->world.reset();
}

void Companion::Send(std::string object, std::string method, std::string text) {
    impl_->world->PostHostMessage(std::move(object), std::move(method), std::move(text));
}

void Companion::SetEventCallback(std::function<void(std::string_view)> callback) {
    engine::HostBridge::SetEventCallback(impl_->world.get(), std::move(callback));
}

void Companion::SetLogCallback(std::function<void(engine::LogLevel, std::string_view)> callback) {
    // The world's own router: two companions in one process each get their own lines.
    auto& router = impl_->world->log();
    // The earlier sink goes first, so at most one of ours is attached and a line is never
    // delivered twice. An empty callback stops after this step.
    if (impl_->logSink) {
        router.RemoveSink(impl_->logSink);
        impl_->logSink.reset();
    }
    if (!callback) return;
    // The sink is shared with the router, and Impl keeps its own pointer because RemoveSink needs
    // it later.
    impl_->logSink = std::make_shared<engine::CallbackLogSink>(
        [cb = std::move(callback)](const engine::LogLine& line) { cb(line.level, line.text); });
    router.AddSink(impl_->logSink);
}

void Companion::Tick() {
    impl_->world->Tick();
}

engine::World& Companion::world() {
    return *impl_->world;
}

}  // namespace companion
