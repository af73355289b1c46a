#include "module/ui/ButtonBehavior.h"

#include "engine/log/Log.h"
#include "module/bridge/HostBridgeSender.h"

ENGINE_REGISTER_COMPONENT(ButtonBehavior)

void ButtonBehavior::Describe(engine::TypeBuilder<ButtonBehavior>& t) {
    t.Method("ButtonPressed", &ButtonBehavior::ButtonPressed);
}

// Off Android the sender delivers nothing, which is this button's whole behaviour there.
void ButtonBehavior::ButtonPressed() {
    if (const engine::HostBridgeResult result = HostBridgeSender::Deliver(kText); !result)
        engine::Log::Error(result.error);
}
