/*
 * Sets the frame pacing, preloads content one item at a time, then asks the SceneController on the
 * same object for the main scene. Awake applies the frame settings; Start finds the controller and
 * launches the coroutine, which ends in OnLoadingComplete. Handles of loads and downloads stay in
 * preloadHandles until OnDestroy releases them. Progress counts finished items and does not look
 * at whether a load succeeded.
 */
#include "module/scenes/GameManager.h"

#include "engine/content/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/QualitySettings.h"
#include "engine/ui/Slider.h"
#include "module/scenes/SceneController.h"

using engine::AsyncOperationStatus;

ENGINE_REGISTER_COMPONENT(GameManager)

void GameManager::Describe(engine::TypeBuilder<GameManager>& t) {
    t.Field("assetsToPreload", &GameManager::assetsToPreload)
        .Field("scenesToLoad", &GameManager::scenesToLoad)
        .Field("loadingBar", &GameManager::loadingBar)
        .Field("targetFrameRate", &GameManager::targetFrameRate)
        .Method("ClearCache", &GameManager::ClearCache)
        .Method("OnLoadingComplete", &GameManager::OnLoadingComplete);
}

void GameManager::Awake() {
    engine::Application::SetTargetFrameRate(targetFrameRate);
    engine::QualitySettings::SetVSyncCount(1);
}

void GameManager::Start() {
    // Looked up before the coroutine starts, because OnLoadingComplete does nothing without it.
    SC = GetComponent<SceneController>();
    StartCoroutine(PreloadAssetsAndScenes());
}

void GameManager::OnDestroy() {
    for (auto& h : preloadHandles) {
        if (h.IsValid()) engine::Content::Release(h);
    }
}

engine::Task GameManager::PreloadAssetsAndScenes() {
    // This is zero when both lists are empty, but then neither loop body runs and the divisions
    // are not reached. With 3 assets and 1 scene, the first finished asset sets the bar to 0.25.
    const int total = static_cast<int>(assetsToPreload.size() + scenesToLoad.size());
    int completed = 0;
    for (const auto& asset : assetsToPreload) {
        if (!asset.RuntimeKeyIsValid()) {
            engine::Log::Error("Invalid asset reference in preload list: " + asset.RuntimeKey());
            continue;
        }
        auto handle = engine::Content::LoadAssetAsync<engine::ObjectTemplate>(asset.RuntimeKey());
        // Stored before the wait, so OnDestroy can release the handle even if this object goes
        // away in the middle of the load.
        preloadHandles.push_back(handle);
        co_await handle;
        ++completed;
        UpdateLoadingBar(static_cast<float>(completed) / static_cast<float>(total));
    }
    for (const auto& scene : scenesToLoad) {
        if (!scene.RuntimeKeyIsValid()) {
            engine::Log::Error("Invalid Scene Reference: " + scene.RuntimeKey());
            continue;
        }
        auto size = engine::Content::GetDownloadSizeAsync(scene.RuntimeKey());
        co_await size;
        if (size.Status() == AsyncOperationStatus::Succeeded && size.Result() > 0) {
            auto download = engine::Content::DownloadDependenciesAsync(scene.RuntimeKey());
            preloadHandles.push_back(download);
            co_await download;
        }
        // A scene that needed no download counts as well, so the bar still moves on.
        ++completed;
        UpdateLoadingBar(static_cast<float>(completed) / static_cast<float>(total));
    }
    OnLoadingComplete();
}

void GameManager::UpdateLoadingBar(float progress) {
    if (loadingBar) loadingBar->setValue(progress);
}

void GameManager::OnLoadingComplete() {
    // The controller turns this request down with a warning if a transition is already running.
    if (SC) SC->LoadAddressableScene(SC->MainScene_Asset.RuntimeKey());
}

void GameManager::ClearCache() {
    engine::Content::ClearCache();
}
