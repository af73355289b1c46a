#pragma once
// Shows the colour picker's colour: the preview graphic takes the picker's colour when the component
// starts, and every later change of the picker's colour becomes the main camera's background colour.
#include "engine/core/Component.h"

namespace engine {
class Camera;
class ColorPicker;
class Graphic;
}  // namespace engine

class ColorPreview : public engine::Component {
    ENGINE_COMPONENT(ColorPreview, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ColorPreview>& t);

    engine::Ref<engine::Graphic> previewGraphic;
    engine::Ref<engine::ColorPicker> colorPicker;
    // The main camera, taken at start.
    engine::Ref<engine::Camera> mainCamera;

    void Start() override;
    void OnDestroy() override;

private:
    int listener_ = 0;
    engine::Ref<engine::ColorPicker> subscribed_;
};
