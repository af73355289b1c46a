#include "module/bridge/messageSent.h"

#include "engine/log/Log.h"
#include "module/bridge/HostBridgeSender.h"

ENGINE_REGISTER_COMPONENT(messageSent)

void messageSent::Describe(engine::TypeBuilder<messageSent>& t) {
    t.Method("ButtonPressed", &messageSent::ButtonPressed);
}

void messageSent::ButtonPressed() {
    // Not caught here: a failure goes to the error log as the button handler's own.
    if (const engine::HostBridgeResult result = HostBridgeSender::Deliver("Here is the Message"); !result)
        engine::Log::Error(result.error);
}
