/*
 * Passes text from a scene object to the host app through HostBridgeSender, and logs text that
 * arrives from it. Event fields are packed into an EventLog record, written as JSON and handed on
 * by SendingLogMsg, which ignores the result. The button path delivers a fixed text and logs the
 * error if that fails.
 */
#include "module/bridge/SendReactMSg.h"

#include <utility>

#include "engine/data/Record.h"
#include "engine/log/Log.h"
#include "module/bridge/EventLog.h"
#include "module/bridge/HostBridgeSender.h"

ENGINE_REGISTER_COMPONENT(SendReactMSg)

void SendReactMSg::Describe(engine::TypeBuilder<SendReactMSg>& t) {
    // CreateAndSendJson and SendingLogMsg are not registered here, so they are reached by direct
    // C++ calls.
    t.Method("ButtonPressed", &SendReactMSg::ButtonPressed)
        .Method("OnMessageReceived", &SendReactMSg::OnMessageReceived);
}

void SendReactMSg::CreateAndSendJson(std::optional<std::string> eventName, std::optional<std::string> message,
                                     std::optional<std::string> target, std::optional<std::string> value,
                                     std::optional<std::string> eventDetail) {
    // The optionals arrive by value and are moved from here, so they must not be read after this
    // line.
    const EventLog event(std::move(eventName), std::move(message), std::move(target), std::move(value),
                         std::move(eventDetail));
    SendingLogMsg(engine::data::WriteJson(event));
}

void SendReactMSg::SendingLogMsg(std::string_view msg) {
    (void)HostBridgeSender::Deliver(msg);
}

void SendReactMSg::ButtonPressed() {
    // Not caught here: a failure goes to the error log as the button handler's own.
    if (const engine::HostBridgeResult result = HostBridgeSender::Deliver("Here is the Message"); !result)
        engine::Log::Error(result.error);
}

void SendReactMSg::OnMessageReceived(std::string message) {
    engine::Log::Info("Message received from React Native app: " + message);
}
