#pragma once
// The indented navigation event (`MyNamespace::AnalyticMessage`) and its static sender, which delivers
// without logging.
//
//     AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend("navigation", "scene_loaded",
//     "fitting_room");
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/data/RecordFields.h"

namespace MyNamespace {

struct Data {
    std::string event_name;
    std::string source;
    ENGINE_FIELDS(event_name, source)
};

// Written indented.
struct AnalyticMessage {
    std::string message_type;
    Data data;
    ENGINE_FIELDS(message_type, data)
};

}  // namespace MyNamespace

// Has no behaviour of its own; it carries the sender.
class AnalyticMessage : public engine::Component {
    ENGINE_COMPONENT(AnalyticMessage, engine::Component)

public:
    struct JsonAnalyticsUtilityHelper {
        // The names are the historical ones: `source` is the message type and `message` the event's source.
        static void CreateMsgAndSend(std::string_view source, std::string_view eventName,
                                     std::string_view message);
        // Delivers the text; a failed delivery is logged and the event is lost.
        static void SendingLogMsg(std::string_view jsonMsg);
    };
};
