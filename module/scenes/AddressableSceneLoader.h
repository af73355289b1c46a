/*
 * Declares a component whose coroutines share one handle list and a pair of progress counters,
 * with the counting step kept private.
 */
#pragma once
// The loading scene's loader: caches object templates and materials, downloads scene dependencies with a
// progress bar, then hands over to the scene controller's two-scene load.
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Component.h"

namespace engine {
class Slider;
class Text;
}  // namespace engine
class SceneController;

class AddressableSceneLoader : public engine::Component {
    ENGINE_COMPONENT(AddressableSceneLoader, engine::Component)

public:
    std::vector<engine::AssetReference> sceneReferences;
    std::vector<engine::AssetReference> templateReferences;
    std::string materialLabel = "Material";
    engine::Ref<engine::Slider> loadingBar;
    engine::Ref<engine::Text> DownloadText;
    // Set after the stored handles have been found successful and before the scene load begins, so
    // it does not mean that the scenes are ready.
    bool downloadComplete = false;
    int totalOperation = 0;
    // Finished steps so far, raised by CountOne whether or not the step succeeded; its ratio to
    // totalOperation drives the bar.
    int currentOps = 0;
    engine::Ref<SceneController> sceneController;

    using Handles = std::vector<engine::AsyncOperationHandle>;

    static void Describe(engine::TypeBuilder<AddressableSceneLoader>& t);
    void Start() override;

    engine::Task DownloadSceneAndAssets();
    engine::Task DownloadAndCacheTemplate(engine::AssetReference objectTemplate, Handles& handles);
    engine::Task DownloadAndCacheMaterials(std::string label, Handles& handles);
    engine::Task DownloadAsset(engine::AssetReference asset, Handles& handles);
    static bool AllDownloadsCompleted(const Handles& handles);
    void UpdateLoadingBar(float progress);

private:
    void CountOne();
    // Passed by reference into the step coroutines. As a member it stays in place across their
    // waits, as long as this component lives.
    Handles handles_;
};
