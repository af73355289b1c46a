/*
 * Copies the picker's colour to a graphic once, then ties its change event to the camera until
 * OnDestroy.
 */
#include "module/wardrobe/ColorPreview.h"

#include "engine/render/Camera.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"

ENGINE_REGISTER_COMPONENT(ColorPreview)

void ColorPreview::Describe(engine::TypeBuilder<ColorPreview>& t) {
    t.Field("previewGraphic", &ColorPreview::previewGraphic).Field("colorPicker", &ColorPreview::colorPicker);
}

void ColorPreview::Start() {
    engine::ColorPicker* picker = colorPicker.get();
    if (!picker) return;
    if (engine::Graphic* graphic = previewGraphic.get()) graphic->color = picker->color();
    // The listener captures this, so it must not outlive the component.
    listener_ = picker->onColorChanged.AddListener([this](const engine::Color& colour) {
        if (engine::Camera* camera = mainCamera.get()) camera->backgroundColor = colour;
    });
    // Remembered separately because the public colorPicker may be reassigned, while listener_
    // belongs to this picker's event.
    subscribed_ = picker;
    mainCamera = engine::Camera::main();
}

void ColorPreview::OnDestroy() {
    if (engine::ColorPicker* picker = subscribed_.get()) picker->onColorChanged.RemoveListener(listener_);
    subscribed_.reset();
}
