/*
 * Builds an indented JSON event from three texts and passes it to the host bridge.
 * CreateMsgAndSend fills and serialises the record, then SendingLogMsg delivers the text.
 */
#include "module/bridge/AnalyticMessage.h"

#include "engine/data/Record.h"
#include "engine/log/Log.h"
#include "module/bridge/HostBridgeSender.h"

ENGINE_REGISTER_COMPONENT(AnalyticMessage)

void AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend(std::string_view source,
                                                                   std::string_view eventName,
                                                                   std::string_view message) {
    // The namespace is needed: inside the component, the plain name means the component class
    // itself.
    MyNamespace::AnalyticMessage analytic;
    analytic.message_type = std::string(source);
    analytic.data.event_name = std::string(eventName);
    analytic.data.source = std::string(message);
    SendingLogMsg(engine::data::WriteJson(analytic, engine::data::JsonStyle::Indented));
}

void AnalyticMessage::JsonAnalyticsUtilityHelper::SendingLogMsg(std::string_view jsonMsg) {
    // Off Android, Deliver reports success without sending, so no error is logged there.
    if (const engine::HostBridgeResult result = HostBridgeSender::Deliver(jsonMsg); !result)
        engine::Log::Error("An error occurred: " + result.error);
}
