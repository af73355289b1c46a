/*
 * Runs one coroutine from start-up to the scene load, awaiting each stage before the next: content
 * initialisation, a catalogue from storage, a catalogue update, the downloads and last the scene.
 * A missing scene key or a failed scene download is logged and ends the sequence, while a failed
 * "Material" or template download goes by without a log line and the sequence carries on. That is
 * why the side downloads share DownloadKey but the scene's own download is written out in Run,
 * where its outcome decides whether to continue.
 */
#include "module/scenes/Testing_Downlaod_Load.h"

#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "module/scenes/BootstrapDownloader.h"

using engine::AsyncOperationStatus;
using engine::Log;

ENGINE_REGISTER_COMPONENT(Testing_Downlaod_Load)

namespace {
// Any status other than the two named here reads as "None".
const char* StatusName(AsyncOperationStatus s) {
    return s == AsyncOperationStatus::Succeeded ? "Succeeded"
           : s == AsyncOperationStatus::Failed  ? "Failed"
                                                : "None";
}
std::string ErrorOrNone(const engine::AsyncOperationHandle& h) {
    std::string e = h.OperationException();
    return e.empty() ? "No exception" : e;
}
}  // namespace

void Testing_Downlaod_Load::Describe(engine::TypeBuilder<Testing_Downlaod_Load>& t) {
    t.Field("sceneReference", &Testing_Downlaod_Load::sceneReference)
        .Field("templateReferences", &Testing_Downlaod_Load::templateReferences);
}

void Testing_Downlaod_Load::Start() {
    StartCoroutine(Run());
}

// The key is taken by value so that the coroutine owns its copy across the awaits; a reference
// would depend on the caller's string living that long.
engine::Task Testing_Downlaod_Load::DownloadKey(std::string key) {
    auto size = engine::Content::GetDownloadSizeAsync(key);
    co_await size;
    // A size of 0 means nothing is left to fetch. A failed size query also skips the download, and
    // the caller is not told.
    if (size.Status() == AsyncOperationStatus::Succeeded && size.Result() > 0) {
        auto download = engine::Content::DownloadDependenciesAsync(key);
        handles_.push_back(download);
        co_await download;
    }
}

engine::Task Testing_Downlaod_Load::Run() {
    auto init = engine::Content::InitializeAsync();
    co_await init;
    auto catalog = engine::Content::LoadContentCatalogAsync(engine::Settings::Current().ContentStorageBase() +
                                                            BootstrapDownloader::kCatalogPath);
    co_await catalog;
    auto update = engine::Content::UpdateCatalogs();
    co_await update;
    // The lookup comes after the catalogue load and update, so that keys which only those bring in
    // can be found.
    if (!engine::Content::HasKey(sceneReference.RuntimeKey())) {
        Log::Error("Scene key not found in the catalogue: " + sceneReference.RuntimeKey());
        co_return;
    }
    co_await DownloadKey("Material");

    const std::string key = sceneReference.RuntimeKey();
    auto size = engine::Content::GetDownloadSizeAsync(key);
    // Validity is tested before the await, since an invalid handle has no operation to wait for.
    if (!size.IsValid()) {
        Log::Error("Failed to get download size for scene!");
        co_return;
    }
    co_await size;
    if (size.Result() == 0) {
        Log::Info("Scene dependencies are already cached.");
    } else {
        Log::Info("Scene dependencies not fully downloaded. Downloading...");
        auto download = engine::Content::DownloadDependenciesAsync(key);
        co_await download;
        if (download.Status() == AsyncOperationStatus::Succeeded) {
            Log::Info("Scene dependencies downloaded successfully.");
        } else {
            Log::Error("Failed to download scene dependencies.");
            co_return;
        }
    }
    // Templates are fetched one after another, and references without a valid key are skipped.
    for (const auto& t : templateReferences) {
        if (t.RuntimeKeyIsValid()) co_await DownloadKey(t.RuntimeKey());
    }
    co_await engine::WaitForSeconds{3.0f};
    co_await LoadSceneWithRetry();
}

engine::Task Testing_Downlaod_Load::LoadSceneWithRetry() {
    co_await engine::WaitForSeconds{0.1f};
    const std::string key = sceneReference.RuntimeKey();
    Log::Info("Attempting to load scene: " + key);
    constexpr int kAttempts = 2;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        auto load = engine::Content::LoadSceneAsync(key, engine::LoadSceneMode::Single, true, 100);
        // An invalid handle ends the method with no second try; only a load that ran and did not
        // succeed is repeated.
        if (!load.IsValid()) {
            Log::Error("Scene load handle is invalid on attempt " + std::to_string(attempt) + "!");
            co_return;
        }
        co_await load;
        if (load.Status() == AsyncOperationStatus::Succeeded) {
            Log::Info("Scene loaded successfully on attempt " + std::to_string(attempt) + ".");
            co_return;
        }
        Log::Error("Failed to load scene on attempt " + std::to_string(attempt) +
                   "! Status: " + StatusName(load.Status()) + ", Exception: " + ErrorOrNone(load));
        // The pause falls between attempts only: after attempt 1 the test 1 < 2 holds and the loop
        // waits 1 s, after attempt 2 it does not and the loop ends.
        if (attempt < kAttempts) {
            Log::Info("Retrying after a short delay...");
            co_await engine::WaitForSeconds{1.0f};
        }
    }
    Log::Error("All attempts to load scene failed!");
}
