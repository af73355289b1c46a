#pragma once
// Lifts a panel above the on-screen keyboard so that its text field stays visible.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Canvas;
class RectTransform;
}  // namespace engine

class InputfieldSlideScreen : public engine::Component {
    ENGINE_COMPONENT(InputfieldSlideScreen, engine::Component)

public:
    engine::Ref<engine::Canvas> canvas;
    bool InputFieldActive = false;
    engine::Ref<engine::RectTransform> childRect;

    static void Describe(engine::TypeBuilder<InputfieldSlideScreen>& t);
    void LateUpdate() override;

    // Pixels; 0 when the keyboard is hidden or cannot be asked.
    int GetKeyboardHeight() const;
    // How far the panel rises: the keyboard's share of the screen beyond the free space under the child
    // (origin top-left), as a share of the panel's own height, plus 40; 0 when the keyboard fits.
    static float SlideOffset(float screenHeight, float keyboardHeight, const engine::Rect& childScreenRect,
                             float ownHeight);
};
