/*
 * Keeps two panels in step with one open flag. The public calls change the flag and hide the
 * panels on closing; Update polls the orientation and shows the panel that fits it.
 */
#include "module/wardrobe/ColourPicker_Controller.h"

#include "engine/core/GameObject.h"
#include "engine/platform/Screen.h"

ENGINE_REGISTER_COMPONENT(ColourPicker_Controller)

namespace {
void SetShown(const engine::Ref<engine::GameObject>& panel, bool shown) {
    if (engine::GameObject* go = panel.get()) go->SetActive(shown);
}
}  // namespace

void ColourPicker_Controller::Describe(engine::TypeBuilder<ColourPicker_Controller>& t) {
    t.Field("ColourPicker", &ColourPicker_Controller::ColourPicker)
        .Field("ColourPicker_landScape", &ColourPicker_Controller::ColourPicker_landScape)
        .Field("_isUIOpen", &ColourPicker_Controller::_isUIOpen)
        .Method("ColorPicker_UI", &ColourPicker_Controller::ColorPicker_UI)
        .Method("ForcedCloseUI", &ColourPicker_Controller::ForcedCloseUI);
}

bool ColourPicker_Controller::IsLandscape() {
    const engine::ScreenOrientation o = engine::Screen::Orientation();
    // Every other value, upside-down portrait included, counts as portrait.
    return o == engine::ScreenOrientation::LandscapeLeft || o == engine::ScreenOrientation::LandscapeRight;
}

void ColourPicker_Controller::HideBoth() {
    SetShown(ColourPicker, false);
    SetShown(ColourPicker_landScape, false);
}

void ColourPicker_Controller::ColorPicker_UI() {
    if (_isUIOpen) {
        HideBoth();
        _isUIOpen = false;
    } else {
        // No panel is activated here; the next Update does it.
        _isUIOpen = true;
    }
}

void ColourPicker_Controller::ForcedCloseUI() {
    HideBoth();
    _isUIOpen = false;
}

void ColourPicker_Controller::Update() {
    // While closed, Update leaves the panels alone, so whoever clears the flag must also hide
    // them, as both closing methods do through HideBoth.
    if (!_isUIOpen) return;
    const bool landscape = IsLandscape();
    SetShown(ColourPicker_landScape, landscape);
    SetShown(ColourPicker, !landscape);
}
