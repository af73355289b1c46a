#pragma once
// Diagnostic loader: initialises the catalogue, logs its keys, and loads its scene with the bar following.
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Component.h"

namespace engine {
class Slider;
}

class Testing_New_Download_Load : public engine::Component {
    ENGINE_COMPONENT(Testing_New_Download_Load, engine::Component)

public:
    engine::AssetReference sceneReference;
    std::vector<engine::AssetReference> templateReferences;
    engine::Ref<engine::Slider> loadingBar;

    static void Describe(engine::TypeBuilder<Testing_New_Download_Load>& t);
    void Start() override;
    engine::Task Run();
};
