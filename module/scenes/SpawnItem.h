/*
 * Holds the state that the download steps share; completedDownloads is a float so that progress
 * divisions keep their fraction.
 */
#pragma once
// Loader variant: downloads its scene, its templates and the materials, then loads the scene itself.
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Component.h"

namespace engine {
class Slider;
}

class SpawnItem : public engine::Component {
    ENGINE_COMPONENT(SpawnItem, engine::Component)

public:
    engine::AssetReference sceneReference;
    std::vector<engine::AssetReference> templateReferences;
    bool downloadComplete = false;
    engine::Ref<engine::Slider> loadingBar;
    float completedDownloads = 0;

    static void Describe(engine::TypeBuilder<SpawnItem>& t);
    void Start() override;
    engine::Task DownloadAll();

private:
    // ok refers to a local of the awaiting coroutine, so the caller must stay suspended on this
    // task until it ends.
    engine::Task FollowDownload(engine::AsyncOperationHandle handle, float total, bool& ok);
    engine::Task DownloadMaterialsThenLoad();
    engine::Task LoadScene();
    void SetBar(float value);
    std::vector<engine::AsyncOperationHandle> handles_;
};
