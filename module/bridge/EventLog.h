#pragma once
// The generic event record and the compact navigation event with its static sender.
//
//     EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
//     // host receives {"message_type":"navigation","data":{"event_name":"scene_loaded","source":"main"}}
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/RecordFields.h"

// Generic event; an absent value is written as an empty text.
struct EventLog {
    std::optional<std::string> eventName;
    std::optional<std::string> message;
    std::optional<std::string> target;
    std::optional<std::string> value;
    std::optional<std::string> eventDetail;
    ENGINE_FIELDS(eventName, message, target, value, eventDetail)

    EventLog() = default;
    EventLog(std::optional<std::string> eventName, std::optional<std::string> message,
             std::optional<std::string> target, std::optional<std::string> value,
             std::optional<std::string> eventDetail);

    struct NavigationData {
        std::string event_name;
        std::string source;
        ENGINE_FIELDS(event_name, source)
    };

    // Written compact.
    struct NavigationMessage {
        std::string message_type;
        NavigationData data;
        ENGINE_FIELDS(message_type, data)

        NavigationMessage() = default;
        NavigationMessage(std::string type, std::string e_name, std::string sources);
    };

    struct EventJsonHelper {
        static void CreateEventandSendJSON(std::string_view type, std::string_view eventname,
                                           std::string_view scene_name);
        // Logs the text, then delivers it; a failed delivery is logged and the event is lost.
        static void SendingLogMsg(std::string_view jsonMsg);
    };
};
