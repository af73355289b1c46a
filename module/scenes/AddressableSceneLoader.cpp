/*
 * Fills the process-wide asset cache and fetches scene content one item at a time, then starts the
 * controller's two-scene load. Start fixes the number of steps and launches one coroutine, which
 * awaits the templates, then the material label, then the scenes. A step that starts a load adds
 * its handle to the shared handles_, and each step ends in CountOne, which moves the bar. The
 * handles are checked together at the end, so a failed item does not stop the later ones but does
 * prevent the hand-over.
 */
#include "module/scenes/AddressableSceneLoader.h"

#include "engine/content/ObjectTemplate.h"
#include "engine/core/TextFormat.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "module/scenes/AssetCacheManager.h"
#include "module/scenes/SceneController.h"

using engine::AsyncOperationStatus;
using engine::Log;

ENGINE_REGISTER_COMPONENT(AddressableSceneLoader)

void AddressableSceneLoader::Describe(engine::TypeBuilder<AddressableSceneLoader>& t) {
    t.Field("sceneReferences", &AddressableSceneLoader::sceneReferences)
        .Field("templateReferences", &AddressableSceneLoader::templateReferences)
        .Field("materialLabel", &AddressableSceneLoader::materialLabel)
        .Field("loadingBar", &AddressableSceneLoader::loadingBar)
        .Field("DownloadText", &AddressableSceneLoader::DownloadText);
}

void AddressableSceneLoader::Start() {
    sceneController = world().FindObjectOfType<SceneController>();
    // The extra one is the single material step: 3 templates and 2 scenes give 6. Set it before
    // the coroutine starts, because CountOne divides by it; the added one also keeps it above zero
    // when both lists are empty.
    totalOperation = static_cast<int>(templateReferences.size() + sceneReferences.size()) + 1;
    StartCoroutine(DownloadSceneAndAssets());
}

engine::Task AddressableSceneLoader::DownloadSceneAndAssets() {
    if (DownloadText) DownloadText->text = "Start Downloading...";
    handles_.clear();
    for (const auto& t : templateReferences) {
        if (t.RuntimeKeyIsValid()) co_await DownloadAndCacheTemplate(t, handles_);
    }
    if (DownloadText) DownloadText->text = "Downloading materials...";
    co_await DownloadAndCacheMaterials(materialLabel, handles_);
    for (const auto& s : sceneReferences) {
        if (s.RuntimeKeyIsValid()) co_await DownloadAsset(s, handles_);
    }
    // A failure ends the routine here, before downloadComplete is set and before the two-scene
    // load is requested.
    if (!AllDownloadsCompleted(handles_)) co_return;
    Log::Info("✅ All downloads completed.");
    downloadComplete = true;
    if (DownloadText) DownloadText->text = "Loading scene...";
    UpdateLoadingBar(1);
    if (!sceneController) co_return;
    // The load belongs to the controller: it outlives this loader, whose scene it unloads.
    co_await sceneController->StartCoroutine(sceneController->LoadMultiScenesAsync());
}

engine::Task AddressableSceneLoader::DownloadAndCacheTemplate(engine::AssetReference objectTemplate,
                                                              Handles& handles) {
    // This string is both the load address and the cache key, and AddressableSpawning looks the
    // template up by the same runtime key.
    const std::string key = objectTemplate.RuntimeKey();
    auto handle = engine::Content::LoadAssetAsync<engine::ObjectTemplate>(key);
    // Stored before the wait, so a load that fails is still in the list for the final check.
    handles.push_back(handle);
    co_await handle;
    if (handle.Status() == AsyncOperationStatus::Succeeded) {
        AssetCacheManager::CacheTemplate(key, handle.Result());
    } else {
        Log::Error("❌ Failed to cache template: " + key);
    }
    CountOne();
}

engine::Task AddressableSceneLoader::DownloadAndCacheMaterials(std::string label, Handles& handles) {
    // The callback registers each material under its own name, while the returned handle reports
    // on the label as a whole and counts as one step.
    auto handle = engine::Content::LoadAssetsAsync<engine::Material>(label, [](engine::Material* material) {
        if (material) AssetCacheManager::CacheMaterial(material->name(), material);
    });
    handles.push_back(handle);
    co_await handle;
    if (handle.Status() != AsyncOperationStatus::Succeeded) Log::Error("❌ Failed to cache materials.");
    CountOne();
}

engine::Task AddressableSceneLoader::DownloadAsset(engine::AssetReference asset, Handles& handles) {
    const std::string key = asset.RuntimeKey();
    auto size = engine::Content::GetDownloadSizeAsync(key);
    co_await size;
    // A size of zero means there is nothing to fetch: no handle is added, so the scene has no part
    // in the final check, yet it still counts as a finished step.
    if (size.Status() == AsyncOperationStatus::Succeeded && size.Result() > 0) {
        auto download = engine::Content::DownloadDependenciesAsync(key);
        handles.push_back(download);
        co_await download;
    } else {
        Log::Info("✅ " + key + " is already cached or has no dependencies.");
    }
    CountOne();
}

// An empty list passes. The scan stops at the first bad handle, so one error is logged even when
// several downloads failed.
bool AddressableSceneLoader::AllDownloadsCompleted(const Handles& handles) {
    for (const auto& h : handles) {
        if (!h.IsValid() || h.Status() != AsyncOperationStatus::Succeeded) {
            Log::Error("❌ Download failed for " + h.DebugName());
            return false;
        }
    }
    return true;
}

void AddressableSceneLoader::CountOne() {
    ++currentOps;
    // The casts keep the fraction: 2 steps of 6 give 0.33, shown as 33%, where integer division
    // would give 0.
    UpdateLoadingBar(static_cast<float>(currentOps) / static_cast<float>(totalOperation));
}

void AddressableSceneLoader::UpdateLoadingBar(float progress) {
    if (loadingBar) loadingBar->setValue(progress);
    if (DownloadText) DownloadText->text = "Loading... " + engine::FormatFixed0(progress * 100.0) + "%";
}
