#pragma once
// A test button that sends a fixed text to the host app.
#include "engine/core/Component.h"

class ButtonBehavior : public engine::Component {
    ENGINE_COMPONENT(ButtonBehavior, engine::Component)

public:
    static constexpr const char* kText = "The button has been tapped!";

    static void Describe(engine::TypeBuilder<ButtonBehavior>& t);
    void ButtonPressed();
};
