#pragma once
// Opens and closes the colour picker panel, and while it is open shows the layout that fits the screen:
// the landscape panel when the screen is held landscape left or right, the portrait one otherwise.
#include "engine/core/Component.h"

class ColourPicker_Controller : public engine::Component {
    ENGINE_COMPONENT(ColourPicker_Controller, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ColourPicker_Controller>& t);

    engine::Ref<engine::GameObject> ColourPicker;
    engine::Ref<engine::GameObject> ColourPicker_landScape;
    bool _isUIOpen = false;

    // Open: both panels hidden and closed; closed: open (the frame's check shows the right panel).
    void ColorPicker_UI();
    void ForcedCloseUI();
    static bool IsLandscape();

    void Update() override;

private:
    void HideBoth();
};
