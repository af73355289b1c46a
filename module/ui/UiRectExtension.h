#pragma once
// Screen rectangles of UI elements, origin at the top-left corner of the screen.
#include "engine/core/Math.h"

namespace engine {
class Canvas;
class RectTransform;
}  // namespace engine

class UiRectExtension {
public:
    static engine::Rect GetScreenRect(const engine::RectTransform& rect, const engine::Canvas* canvas);
};
