/*
 * Wires a colour picker to a swatch and to the camera background through ColorPreview and follows
 * both over the component's life. The first frame paints the swatch but leaves the camera as it
 * was; a later SetHSV reaches the camera but not the swatch. Destroying the component ends the
 * link.
 */
#include "module/wardrobe/ColorPreview.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Image.h"

namespace {

TEST(ColorPreview, PaintsThePickerColourAtStartThenColoursTheCameraBackgroundUntilItGoes) {
    engine::World world;
    engine::GameObject* cameraObject = world.CreateGameObject("Main Camera");
    cameraObject->setTag("MainCamera");
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    const engine::Color before = camera->backgroundColor;
    auto* picker = world.CreateGameObject("Picker")->AddComponent<engine::ColorPicker>();
    picker->h = 0;
    picker->s = 1;
    picker->v = 1;
    auto* swatch = world.CreateGameObject("Swatch")->AddComponent<engine::Image>();
    auto* preview = world.CreateGameObject("Preview")->AddComponent<ColorPreview>();
    preview->previewGraphic = swatch;
    preview->colorPicker = picker;
    world.Step(1.0 / 60);

    EXPECT_EQ(swatch->color, engine::Color::Red());
    EXPECT_EQ(camera->backgroundColor, before) << "only changes reach the camera";

    picker->SetHSV(0, 0, 0);
    EXPECT_EQ(camera->backgroundColor, engine::Color::Black());
    EXPECT_EQ(swatch->color, engine::Color::Red());

    world.Destroy(preview);
    world.Step(1.0 / 60);
    // Value 1 with saturation 0 is white, so a background that stays black shows that the listener
    // is gone.
    picker->SetHSV(0, 0, 1);
    EXPECT_EQ(camera->backgroundColor, engine::Color::Black());
    EXPECT_EQ(picker->onColorChanged.listenerCount(), 0u);
}

}  // namespace
