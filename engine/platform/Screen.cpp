/*
 * Keeps the screen's size, density and orientation for the current world and works out which
 * orientation is shown. Three values play together: what was requested, how the device is held,
 * and what is shown. The shown one is brought up to date when Orientation() is read, and
 * TurnDevice uses that answer to decide whether width and height must change places.
 */
#include "engine/platform/Screen.h"

#include <utility>

#include "engine/core/World.h"

namespace engine {
namespace {

struct ScreenState {
    int width = 1080;
    int height = 1920;
    float dpi = 420;
    ScreenOrientation requested = ScreenOrientation::AutoRotation;
    ScreenOrientation device = ScreenOrientation::Portrait;
    ScreenOrientation shown = ScreenOrientation::Portrait;
    AutorotateFlags autorotate;
};

ScreenState& State() {
    if (World* world = World::Current()) return world->Service<ScreenState>();
    static ScreenState detached;  // outside any world
    return detached;
}

// AutoRotation is a request and not a way to hold a device, so it is never allowed as one.
bool Allowed(const AutorotateFlags& flags, ScreenOrientation orientation) {
    switch (orientation) {
        case ScreenOrientation::Portrait:
            return flags.portrait;
        case ScreenOrientation::PortraitUpsideDown:
            return flags.portraitUpsideDown;
        case ScreenOrientation::LandscapeLeft:
            return flags.landscapeLeft;
        case ScreenOrientation::LandscapeRight:
            return flags.landscapeRight;
        case ScreenOrientation::AutoRotation:
            return false;
    }
    return false;
}

}  // namespace

int Screen::Width() {
    return State().width;
}

int Screen::Height() {
    return State().height;
}

void Screen::SetSize(int width, int height) {
    // A size with a zero or negative side is dropped whole, and the former size stays.
    if (width <= 0 || height <= 0) return;
    State().width = width;
    State().height = height;
}

float Screen::Dpi() {
    return State().dpi;
}

void Screen::SetDpi(float dpi) {
    State().dpi = dpi;
}

// Reading also writes: an allowed device orientation is stored as the shown one, so it remains the
// answer when the device later turns to one that is not allowed.
ScreenOrientation Screen::Orientation() {
    auto& state = State();
    if (state.requested == ScreenOrientation::AutoRotation && Allowed(state.autorotate, state.device))
        state.shown = state.device;
    return state.shown;
}

void Screen::SetOrientation(ScreenOrientation orientation) {
    auto& state = State();
    state.requested = orientation;
    // Switching to AutoRotation leaves the shown value until Orientation() next compares it with
    // the device.
    if (orientation != ScreenOrientation::AutoRotation) state.shown = orientation;
}

ScreenOrientation Screen::RequestedOrientation() {
    return State().requested;
}

void Screen::SetDeviceOrientation(ScreenOrientation orientation) {
    if (orientation != ScreenOrientation::AutoRotation) State().device = orientation;
}

// The device must be updated first, since Orientation() derives the shown value from it. At 1080 ×
// 1920, a turn to LandscapeLeft under AutoRotation gives 1920 × 1080; with Portrait requested, the
// same turn changes neither.
void Screen::TurnDevice(ScreenOrientation orientation) {
    SetDeviceOrientation(orientation);
    const ScreenOrientation shown = Orientation();
    const bool landscape =
        shown == ScreenOrientation::LandscapeLeft || shown == ScreenOrientation::LandscapeRight;
    auto& state = State();
    // Swaps just when shape and orientation disagree, so repeating a turn does not flip the size
    // back. A square has no shape to correct.
    if (landscape != (state.width > state.height) && state.width != state.height)
        std::swap(state.width, state.height);
}

AutorotateFlags& Screen::Autorotate() {
    return State().autorotate;
}

}  // namespace engine
