/*
 * Start launches a single coroutine that initialises content, logs the scene and template keys and
 * then loads the scene. The template references are only logged, not loaded.
 */
#include "module/scenes/Testing_New_Download_Load.h"

#include "engine/log/Log.h"
#include "engine/ui/Slider.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(Testing_New_Download_Load)

void Testing_New_Download_Load::Describe(engine::TypeBuilder<Testing_New_Download_Load>& t) {
    t.Field("sceneReference", &Testing_New_Download_Load::sceneReference)
        .Field("templateReferences", &Testing_New_Download_Load::templateReferences)
        .Field("loadingBar", &Testing_New_Download_Load::loadingBar);
}

void Testing_New_Download_Load::Start() {
    StartCoroutine(Run());
}

engine::Task Testing_New_Download_Load::Run() {
    auto init = engine::Content::InitializeAsync();
    co_await init;
    Log::Info("Scene key: " + sceneReference.RuntimeKey());
    for (const auto& t : templateReferences) Log::Info("Template key: " + t.RuntimeKey());
    auto load = engine::Content::LoadSceneAsync(sceneReference.RuntimeKey(), engine::LoadSceneMode::Single,
                                                true, 100);
    // Polls once per frame instead of awaiting the load, so that the bar can be updated while it
    // runs.
    while (!load.IsDone()) {
        if (loadingBar) loadingBar->setValue(load.PercentComplete());
        co_await engine::NextFrame{};
    }
    // The loop stops as soon as the load is done, so the last value it set may be below 1.
    if (loadingBar) loadingBar->setValue(1);
}
