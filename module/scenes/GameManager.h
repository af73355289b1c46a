#pragma once
// Start-up preload on the persistent "GameManager": frame-rate policy, object templates loaded into memory,
// scene dependencies downloaded with a progress bar, then the main-scene load.
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Component.h"

namespace engine {
class Slider;
}
class SceneController;

class GameManager : public engine::Component {
    ENGINE_COMPONENT(GameManager, engine::Component)

public:
    std::vector<engine::AssetReference> assetsToPreload;
    std::vector<engine::AssetReference> scenesToLoad;
    std::vector<engine::AsyncOperationHandle> preloadHandles;
    engine::AsyncHandle<engine::SceneInstance> mSceneLoadOPHandle;
    engine::Ref<engine::Slider> loadingBar;
    engine::Ref<SceneController> SC;
    int targetFrameRate = 60;

    static void Describe(engine::TypeBuilder<GameManager>& t);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    engine::Task PreloadAssetsAndScenes();
    void UpdateLoadingBar(float progress);
    void OnLoadingComplete();
    void ClearCache();
};
