#pragma once
// A scene-bound button sender of the test text "Here is the Message".
#include "engine/core/Component.h"

class messageSent : public engine::Component {
    ENGINE_COMPONENT(messageSent, engine::Component)

public:
    static void Describe(engine::TypeBuilder<messageSent>& t);

    void ButtonPressed();
};
