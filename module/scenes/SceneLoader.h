#pragma once
// Loader variant: loads its scene, refusing when the scene still needs bytes (the bootstrap should have
// them).
#include "engine/content/Content.h"
#include "engine/core/Component.h"

class SceneLoader : public engine::Component {
    ENGINE_COMPONENT(SceneLoader, engine::Component)

public:
    engine::AssetReference sceneReference;

    static void Describe(engine::TypeBuilder<SceneLoader>& t);
    void Start() override;
    engine::Task LoadSceneIfCached();
};
