/*
 * Loads one scene in Single mode, but only after asking the content system how many bytes are
 * still to be fetched. Start launches the coroutine, which checks that each handle is valid before
 * waiting on it. Every failure ends in a log line and leaves the component idle, with no retry.
 */
#include "module/scenes/SceneLoader.h"

#include "engine/log/Log.h"

using engine::AsyncOperationStatus;
using engine::Log;

ENGINE_REGISTER_COMPONENT(SceneLoader)

namespace {
const char* StatusName(AsyncOperationStatus s) {
    switch (s) {
        case AsyncOperationStatus::None:
            return "None";
        case AsyncOperationStatus::Succeeded:
            return "Succeeded";
        case AsyncOperationStatus::Failed:
            return "Failed";
    }
    // Reached only by a value outside the listed enumerators; it keeps the function from ending
    // without a return.
    return "None";
}
}  // namespace

void SceneLoader::Describe(engine::TypeBuilder<SceneLoader>& t) {
    t.Field("sceneReference", &SceneLoader::sceneReference);
}

void SceneLoader::Start() {
    StartCoroutine(LoadSceneIfCached());
}

engine::Task SceneLoader::LoadSceneIfCached() {
    auto size = engine::Content::GetDownloadSizeAsync(sceneReference.RuntimeKey());
    if (!size.IsValid()) {
        Log::Info("Failed to check scene download size!");
        co_return;
    }
    co_await size;
    // Zero means nothing is left to download. Even one remaining byte stops here, so the load
    // below does not turn into a hidden download.
    if (size.Result() > 0) {
        Log::Error("Scene not fully cached! This should not happen after bootstrap download.");
        co_return;
    }
    auto load = engine::Content::LoadSceneAsync(sceneReference.RuntimeKey(), engine::LoadSceneMode::Single,
                                                true, 100);
    if (!load.IsValid()) {
        Log::Info("Scene load handle is invalid!");
        co_return;
    }
    co_await load;
    if (load.Status() != AsyncOperationStatus::Succeeded) {
        std::string e = load.OperationException();
        Log::Info(std::string("Failed to load scene! Status: ") + StatusName(load.Status()) +
                  ", Exception: " + (e.empty() ? std::string("No exception") : e));
    }
}
