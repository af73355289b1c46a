#pragma once
// Loads a catalogue texture into a UI image (background pictures of screens).
#include <string>

#include "engine/content/Content.h"
#include "engine/core/Component.h"

#include "engine/render/Texture2D.h"

namespace engine {
class Image;
}

class LoadAddressableBG : public engine::Component {
    ENGINE_COMPONENT(LoadAddressableBG, engine::Component)

public:
    std::string LoadingURL;
    engine::Ref<engine::Image> targetImage;

    static void Describe(engine::TypeBuilder<LoadAddressableBG>& t);
    void Start() override;
    void OnDestroy() override;
    engine::Task LoadAndApplyToUIImage(std::string addressableKey);

private:
    // Keeps the texture loaded while the image shows it.
    engine::AsyncHandle<engine::Texture2D*> handle_;
};
