#pragma once
// The front camera's live picture in a UI image, sized to the picture's aspect once real frames arrive.
#include <memory>

#include "engine/core/Component.h"

namespace engine {
class LiveCameraTexture;
class RawImage;
}  // namespace engine

class FrontCameraAccess : public engine::Component {
    ENGINE_COMPONENT(FrontCameraAccess, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FrontCameraAccess>& t);
    FrontCameraAccess();
    ~FrontCameraAccess() override;

    // A texture this wide has delivered real frames (the placeholder before the first one is small).
    static constexpr int kRealFrameWidth = 100;

    engine::Ref<engine::RawImage> rawImage;
    std::unique_ptr<engine::LiveCameraTexture> webCamTexture;

    void Start() override;
    void Update() override;
    void OnDisable() override;

    void AdjustAspectRatio();
    void SetIOSScale();
};
