/*
 * Runs one chain of coroutines from Start: the scene's dependencies, then each template, then the
 * materials, then the scene load. FollowDownload is the shared step that waits on a download,
 * moves the bar and reports success through a reference. completedDownloads is shared by the whole
 * chain and must be reset before a new batch is measured against its own total.
 */
#include "module/scenes/SpawnItem.h"

#include "engine/core/TextFormat.h"
#include "engine/log/Log.h"
#include "engine/ui/Slider.h"

using engine::AsyncOperationStatus;
using engine::Log;

ENGINE_REGISTER_COMPONENT(SpawnItem)

void SpawnItem::Describe(engine::TypeBuilder<SpawnItem>& t) {
    t.Field("sceneReference", &SpawnItem::sceneReference)
        .Field("templateReferences", &SpawnItem::templateReferences)
        .Field("loadingBar", &SpawnItem::loadingBar);
}

void SpawnItem::Start() {
    StartCoroutine(DownloadAll());
}

void SpawnItem::SetBar(float value) {
    if (loadingBar) loadingBar->setValue(value);
}

// Waits for one download, showing its share of the batch. The caller's ok is cleared first, so
// each early exit counts as a failure.
engine::Task SpawnItem::FollowDownload(engine::AsyncOperationHandle handle, float total, bool& ok) {
    ok = false;
    if (!handle.IsValid()) {
        Log::Error("❌ Handle is invalid before starting download!");
        co_return;
    }
    while (!handle.IsDone()) {
        // Finished items plus the running item's part: with a total of 4, one item done and the
        // next at 0.5, the bar shows 0.25 + 0.125 = 0.375.
        SetBar(completedDownloads / total + handle.PercentComplete() / total);
        co_await engine::NextFrame{};
    }
    if (handle.Status() != AsyncOperationStatus::Succeeded) {
        std::string e = handle.OperationException();
        Log::Error("❌ Download failed: " + (e.empty() ? std::string("Unknown error") : e));
        co_return;
    }
    Log::Info("✅ Download succeeded: " + handle.DebugName());
    completedDownloads += 1;
    SetBar(completedDownloads / total);
    // Keeps a copy of the finished handle for as long as this component lives.
    handles_.push_back(handle);
    ok = true;
}

engine::Task SpawnItem::DownloadAll() {
    Log::Info("🚀 Starting download of scene and assets...");
    if (!sceneReference.RuntimeKeyIsValid()) {
        Log::Error("❌ SceneReference is invalid or NULL!");
        co_return;
    }
    completedDownloads = 0;
    // The extra one is the scene itself, so three templates give 4 and the divisor cannot be zero.
    const float total = static_cast<float>(templateReferences.size() + 1);

    auto sceneSize = engine::Content::GetDownloadSizeAsync(sceneReference.RuntimeKey());
    co_await sceneSize;
    if (sceneSize.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("❌ Scene size check failed: " + sceneSize.OperationException());
        co_return;
    }
    if (sceneSize.Result() == 0) {
        Log::Info("✅ Scene is already cached.");
        // A cached item counts as done without touching the bar; the next SetBar call shows the
        // step.
        completedDownloads += 1;
    } else {
        Log::Info("📥 Downloading Scene: " + sceneReference.RuntimeKey());
        bool ok = false;
        co_await FollowDownload(engine::Content::DownloadDependenciesAsync(sceneReference.RuntimeKey()),
                                total, ok);
        if (!ok) co_return;
    }

    // The loop holds a reference into the vector across each co_await, so templateReferences must
    // not be resized while this runs.
    for (const auto& t : templateReferences) {
        if (!t.RuntimeKeyIsValid()) {
            Log::Error("❌ Template reference is invalid: " + t.RuntimeKey());
            // An invalid key or a failed size check skips just this template, while a failed
            // download further down ends the whole chain before the scene load. Skipped templates
            // are not counted, so the bar can stay short until it is set to 1 at the end.
            continue;
        }
        auto size = engine::Content::GetDownloadSizeAsync(t.RuntimeKey());
        co_await size;
        if (size.Status() != AsyncOperationStatus::Succeeded) {
            Log::Error("❌ Asset size check failed: " + size.OperationException());
            continue;
        }
        if (size.Result() == 0) {
            Log::Info("✅ Asset " + t.RuntimeKey() + " is already cached.");
            completedDownloads += 1;
            continue;
        }
        Log::Info("📥 Downloading Asset: " + t.RuntimeKey());
        bool ok = false;
        co_await FollowDownload(engine::Content::DownloadDependenciesAsync(t.RuntimeKey()), total, ok);
        if (!ok) co_return;
    }

    Log::Info("✅ All downloads completed!");
    // Must be set before the chain goes on, because LoadScene refuses to run without it.
    downloadComplete = true;
    SetBar(1);
    co_await DownloadMaterialsThenLoad();
}

engine::Task SpawnItem::DownloadMaterialsThenLoad() {
    auto init = engine::Content::InitializeAsync();
    co_await init;
    if (init.Status() == AsyncOperationStatus::Succeeded) {
        Log::Info("✅ Content catalogue initialised.");
    } else {
        Log::Error("❌ Content catalogue initialisation failed: " + init.OperationException());
    }
    auto size = engine::Content::GetDownloadSizeAsync("Material");
    co_await size;
    if (size.Status() != AsyncOperationStatus::Succeeded) {
        Log::Error("❌ Material size check failed: " + size.OperationException());
        co_return;
    }
    if (size.Result() == 0) {
        Log::Info("✅ All materials cached.");
        co_await LoadScene();
        co_return;
    }
    // Dividing as a double keeps the fraction: a size of 1536 becomes 1.5.
    Log::Info("📥 Downloading " + engine::FormatFloat(static_cast<double>(size.Result()) / 1024.0) +
              " KB of materials...");
    auto download = engine::Content::DownloadDependenciesAsync("Material");
    // The materials are one batch of their own with a total of 1, so the bar starts again from
    // zero. Without the reset, earlier items would push it past 1.
    completedDownloads = 0;
    bool ok = false;
    // The handle is passed by value, so download can still supply the error text below.
    co_await FollowDownload(download, 1, ok);
    if (ok) {
        Log::Info("✅ Materials downloaded!");
        co_await LoadScene();
    } else {
        Log::Error("❌ Material download failed: " + download.OperationException());
    }
}

engine::Task SpawnItem::LoadScene() {
    if (!downloadComplete) {
        Log::Error("❌ Downloads not finished!");
        co_return;
    }
    Log::Info("📂 Starting Scene Load...");
    auto load = engine::Content::LoadSceneAsync(sceneReference.RuntimeKey(), engine::LoadSceneMode::Single,
                                                true, 100);
    co_await load;
    if (load.Status() == AsyncOperationStatus::Succeeded) {
        Log::Info("🎉 Scene loaded successfully!");
        SetBar(1);
    } else {
        Log::Error("❌ Load failed: " + load.OperationException());
    }
}
