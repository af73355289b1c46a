/*
 * Raises this object's panel in LateUpdate when the keyboard would cover the child field, and
 * leaves it at zero otherwise. The keyboard's height comes from the Android view on that platform
 * and from the engine elsewhere; SlideOffset then weighs it against the free space under the
 * child. The position is worked out afresh from zero each time, so rises do not add up.
 */
#include "module/ui/InputfieldSlideScreen.h"

#include "engine/platform/AndroidBridge.h"
#include "engine/platform/Application.h"
#include "engine/platform/Screen.h"
#include "engine/platform/ScreenKeyboard.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "module/ui/UiRectExtension.h"

ENGINE_REGISTER_COMPONENT(InputfieldSlideScreen)

namespace {

using engine::AndroidBridge;

// The activity's view's visible display frame; the keyboard covers the rest of the screen.
int AndroidKeyboardHeight() {
    // Each bridge call needs the object from an earlier one, so the first failure ends the chain
    // with 0, which SlideOffset treats as no keyboard as long as the child's lower edge is on the
    // screen.
    const auto activity = AndroidBridge::GetStatic(engine::kAndroidPlayerClass, "currentActivity");
    if (!activity) return 0;
    const auto player = AndroidBridge::Call(activity.object, "getPlayer");  // the activity's player object
    if (!player) return 0;
    const auto view = AndroidBridge::Call(player.object, "getView");
    if (!view) return 0;
    const auto frame = AndroidBridge::NewObject("android.graphics.Rect");
    if (!frame) return 0;
    if (!AndroidBridge::Call(view.object, "getWindowVisibleDisplayFrame", {frame.object})) return 0;
    const auto height = AndroidBridge::Call(frame.object, "height");
    if (!height) return 0;
    // A screen of 2000 with a visible frame of 1200 gives 800.
    return engine::Screen::Height() - height.number;
}

}  // namespace

void InputfieldSlideScreen::Describe(engine::TypeBuilder<InputfieldSlideScreen>& t) {
    t.Field("canvas", &InputfieldSlideScreen::canvas)
        .Field("InputFieldActive", &InputfieldSlideScreen::InputFieldActive)
        .Field("childRect", &InputfieldSlideScreen::childRect);
}

int InputfieldSlideScreen::GetKeyboardHeight() const {
    if (engine::Application::Platform() == engine::RuntimePlatform::Android) return AndroidKeyboardHeight();
    return engine::ScreenKeyboard::Height();
}

float InputfieldSlideScreen::SlideOffset(float screenHeight, float keyboardHeight, const engine::Rect& child,
                                         float ownHeight) {
    // Guards the divisions below against a screen without height.
    if (screenHeight <= 0) return 0;
    const float keyboardPercent = keyboardHeight / screenHeight * 100;
    const float gapPercent = (screenHeight - (child.y + child.height)) / screenHeight * 100;
    if (keyboardPercent <= gapPercent) return 0;
    // With a screen of 2000, a keyboard of 800 and a child ending at 1600, the shares are 40 and
    // 20 percent; a panel 1000 high rises by 20 percent of its height plus 40, which is 240.
    return (keyboardPercent - gapPercent) * ownHeight / 100 + 40;
}

void InputfieldSlideScreen::LateUpdate() {
    auto* own = GetComponent<engine::RectTransform>();
    if (!own) return;
    // Done before the child is measured: if the child moves with the panel, its rectangle would
    // otherwise include the last rise and the result would swing from frame to frame. It also
    // brings the panel down once the keyboard is gone.
    own->setAnchoredPosition({0, 0});
    const engine::RectTransform* child = childRect.get();
    if (!InputFieldActive || !engine::ScreenKeyboard::Visible() || !child) return;
    const engine::Rect r = UiRectExtension::GetScreenRect(*child, canvas.get());
    const auto k = static_cast<float>(GetKeyboardHeight());
    const float rise = SlideOffset(static_cast<float>(engine::Screen::Height()), k, r, own->rect().height);
    own->setAnchoredPosition({0, rise});
}
