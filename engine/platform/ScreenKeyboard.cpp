/*
 * Stores the last keyboard state reported for the current world and answers queries from it.
 */
#include "engine/platform/ScreenKeyboard.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

namespace {
struct KeyboardState {
    bool visible = false;
    int height = 0;
};

KeyboardState& State() {
    if (World* world = World::Current()) return world->Service<KeyboardState>();
    static KeyboardState detached;  // outside any world
    return detached;
}
}  // namespace

bool ScreenKeyboard::Visible() {
    return State().visible;
}
int ScreenKeyboard::Height() {
    // The stored height may be above 0 while hidden, so visibility decides.
    return State().visible ? State().height : 0;
}
void ScreenKeyboard::SetState(bool isVisible, int heightPixels) {
    State().visible = isVisible;
    // A negative report becomes 0, so Height() never goes below it.
    State().height = std::max(0, heightPixels);
}

}  // namespace engine
