/*
 * Sets the orientation policy once at start, then polls the orientation each frame and switches
 * the two interfaces when it changes. With rotation disallowed the screen is set to portrait and
 * Update leaves both interfaces as the scene set them.
 */
#include "module/scenes/ScreenRotation.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

ENGINE_REGISTER_COMPONENT(ScreenRotation)

void ScreenRotation::Describe(engine::TypeBuilder<ScreenRotation>& t) {
    t.Field("_allowScreenRotation", &ScreenRotation::_allowScreenRotation)
        .Field("PortraitUI", &ScreenRotation::PortraitUI)
        .Field("LandscapeUI", &ScreenRotation::LandscapeUI)
        .Method("OnLandscapeMode", &ScreenRotation::OnLandscapeMode)
        .Method("OnPortraitMode", &ScreenRotation::OnPortraitMode);
}

void ScreenRotation::Start() {
    if (!_allowScreenRotation) {
        engine::Screen::SetOrientation(engine::ScreenOrientation::Portrait);
        return;
    }
    // A reference, so these writes change the screen's own flags; they are set before
    // auto-rotation is switched on.
    engine::AutorotateFlags& allowed = engine::Screen::Autorotate();
    allowed.portrait = true;
    allowed.landscapeLeft = true;
    allowed.landscapeRight = true;
    allowed.portraitUpsideDown = false;
    engine::Screen::SetOrientation(engine::ScreenOrientation::AutoRotation);
}

void ScreenRotation::Update() {
    if (!_allowScreenRotation) return;
    const engine::ScreenOrientation now = engine::Screen::Orientation();
    // lastOrientation starts empty and so differs from any real value: the first Update picks an
    // interface even if the device has not turned.
    if (lastOrientation == now) return;
    lastOrientation = now;
    if (IsLandscape()) {
        engine::Log::Info("Device is in landscape mode.");
        OnLandscapeMode();
    } else {
        engine::Log::Info("Device is in portrait mode.");
        OnPortraitMode();
    }
}

bool ScreenRotation::IsLandscape() const {
    const engine::ScreenOrientation o = engine::Screen::Orientation();
    // Anything other than the two landscape values counts as portrait.
    return o == engine::ScreenOrientation::LandscapeLeft || o == engine::ScreenOrientation::LandscapeRight;
}

void ScreenRotation::OnLandscapeMode() {
    if (LandscapeUI) LandscapeUI->SetActive(true);
    if (PortraitUI) PortraitUI->SetActive(false);
}

void ScreenRotation::OnPortraitMode() {
    if (LandscapeUI) LandscapeUI->SetActive(false);
    if (PortraitUI) PortraitUI->SetActive(true);
}
