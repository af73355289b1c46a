/*
 * Turns two opposite world corners of a UI element into a rectangle measured down from the top of
 * the screen, projecting them through the canvas's camera if it has one.
 */
#include "module/ui/UiRectExtension.h"

#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

engine::Rect UiRectExtension::GetScreenRect(const engine::RectTransform& rect, const engine::Canvas* canvas) {
    const auto corners = rect.GetWorldCorners();
    const engine::Camera* camera = nullptr;
    if (canvas && canvas->renderMode != engine::RenderMode::ScreenSpaceOverlay)
        camera = canvas->worldCamera.get();
    // Without a camera the canvas is laid out in screen pixels.
    const auto toScreen = [camera](const engine::Vector3& world) {
        return camera ? camera->WorldToScreenPoint(world) : world;
    };
    const engine::Vector3 topLeft = toScreen(corners[1]);
    const engine::Vector3 bottomRight = toScreen(corners[3]);
    const auto height = static_cast<float>(engine::Screen::Height());
    // Screen y grows upwards, so both edges are flipped: at a height of 1080, corners (100, 980)
    // and (300, 880) give top 100, bottom 200 and the rectangle {100, 100, 200, 100}.
    const float topY = height - topLeft.y;
    const float bottomY = height - bottomRight.y;
    return {topLeft.x, topY, bottomRight.x - topLeft.x, bottomY - topY};
}
