/*
 * Prepares remote content in a fixed order and opens the loading scene at the end. One coroutine
 * initialises the content system, loads the catalog, tries to update it, then fetches dependencies
 * one key at a time. A failed initialisation, catalog load or download ends the routine with a
 * logged error, while a failed update is just a warning. The downloads that were started gather in
 * downloadHandles_, and the last loop over it decides whether the scene is opened.
 */
#include "module/scenes/BootstrapDownloader.h"

#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"

using engine::AsyncOperationStatus;
using engine::Log;

ENGINE_REGISTER_COMPONENT(BootstrapDownloader)

namespace {
std::string ErrorOrNone(const engine::AsyncOperationHandle& h) {
    std::string e = h.OperationException();
    return e.empty() ? "No exception" : e;
}
}  // namespace

void BootstrapDownloader::Describe(engine::TypeBuilder<BootstrapDownloader>& t) {
    t.Field("sceneReference", &BootstrapDownloader::sceneReference)
        .Field("templateReferences", &BootstrapDownloader::templateReferences)
        .Field("loadingSceneName", &BootstrapDownloader::loadingSceneName);
}

void BootstrapDownloader::Start() {
    StartCoroutine(DownloadRemoteAssets());
}

engine::Task BootstrapDownloader::DownloadRemoteAssets() {
    auto init = engine::Content::InitializeAsync();
    while (!init.IsDone()) co_await engine::NextFrame{};
    if (init.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("Initialization failed: " + ErrorOrNone(init));
        co_return;
    }

    auto catalog = engine::Content::LoadContentCatalogAsync(engine::Settings::Current().ContentStorageBase() +
                                                            kCatalogPath);
    while (!catalog.IsDone()) co_await engine::NextFrame{};
    if (catalog.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("Catalog load failed: " + ErrorOrNone(catalog));
        co_return;
    }

    auto update = engine::Content::UpdateCatalogs();
    while (!update.IsDone()) co_await engine::NextFrame{};
    // Not fatal: the catalog load above has already succeeded, so the downloads go ahead with that
    // catalog.
    if (update.Status() != AsyncOperationStatus::Succeeded) {
        Log::Warning("Catalog update failed: " + ErrorOrNone(update));
        Log::Warning("No catalog updates found or update failed; proceeding with existing catalog.");
    }

    // The key is taken by value so the coroutine keeps its own copy across its waits. The captured
    // this is read from the lambda object, which stays alive because each call is awaited inside
    // this routine.
    auto downloadIfNeeded = [this](std::string key) -> engine::Task {
        auto size = engine::Content::GetDownloadSizeAsync(key);
        co_await size;
        if (size.IsValid() && size.Status() == AsyncOperationStatus::Succeeded && size.Result() > 0) {
            auto download = engine::Content::DownloadDependenciesAsync(key);
            downloadHandles_.push_back(download);
            co_await download;
        }
    };
    // After a failed download the rest are not started: the check below reports the same first failure
    // either way, and each later download could wait out its own stall time on the same broken peer.
    const auto lastFailed = [this] {
        // An empty list counts as no failure. Reading back() is enough because downloads run one
        // at a time; after a key that needed no download it still shows the previous result.
        return !downloadHandles_.empty() &&
               (!downloadHandles_.back().IsValid() ||
                downloadHandles_.back().Status() != AsyncOperationStatus::Succeeded);
    };
    co_await downloadIfNeeded(sceneReference.RuntimeKey());
    for (const auto& t : templateReferences) {
        // Tested before each start, so if the scene's own download fails, no template is tried.
        if (lastFailed()) break;
        if (!t.RuntimeKeyIsValid()) continue;
        co_await downloadIfNeeded(t.RuntimeKey());
    }

    for (const auto& h : downloadHandles_) {
        if (!h.IsValid() || h.Status() != AsyncOperationStatus::Succeeded) {
            Log::Error("Download failed for " + h.DebugName() + ": " + ErrorOrNone(h));
            co_return;
        }
    }
    // Single mode replaces the current scene, so this has to be the last step.
    world().sceneManager().LoadScene(loadingSceneName, engine::LoadSceneMode::Single);
}
