#pragma once
// Diagnostic loader: full catalogue start, "Material" downloads, the scene and templates, then a scene load
// with one retry.
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Component.h"

class Testing_Downlaod_Load : public engine::Component {
    ENGINE_COMPONENT(Testing_Downlaod_Load, engine::Component)

public:
    engine::AssetReference sceneReference;
    std::vector<engine::AssetReference> templateReferences;

    static void Describe(engine::TypeBuilder<Testing_Downlaod_Load>& t);
    void Start() override;
    engine::Task Run();

private:
    engine::Task DownloadKey(std::string key);
    engine::Task LoadSceneWithRetry();
    std::vector<engine::AsyncOperationHandle> handles_;
};
