#include "engine/platform/ScreenKeyboard.h"

#include <algorithm>

namespace engine {

namespace {
bool visible = false;
int height = 0;
}  // namespace

bool ScreenKeyboard::Visible() {
    return visible;
}
int ScreenKeyboard::Height() {
    return visible ? height : 0;
}
void ScreenKeyboard::SetState(bool isVisible, int heightPixels) {
    visible = isVisible;
    height = std::max(0, heightPixels);
}
void ScreenKeyboard::Reset() {
    SetState(false, 0);
}

}  // namespace engine
