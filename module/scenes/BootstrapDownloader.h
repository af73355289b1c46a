#pragma once
// First scene's start-up: catalogue initialisation, load and update, the dependency downloads of one scene
// and a list of templates, then the loading scene.
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Component.h"

class BootstrapDownloader : public engine::Component {
    ENGINE_COMPONENT(BootstrapDownloader, engine::Component)

public:
    engine::AssetReference sceneReference;
    std::vector<engine::AssetReference> templateReferences;
    std::string loadingSceneName = "LoadingScene";

    static inline const std::string kCatalogPath = "/public/remote_resources/Android/catalog_1.0.0.json";

    static void Describe(engine::TypeBuilder<BootstrapDownloader>& t);
    void Start() override;
    engine::Task DownloadRemoteAssets();

private:
    std::vector<engine::AsyncOperationHandle> downloadHandles_;
};
