/*
 * Builds the compact navigation event and sends it in a way that depends on the platform.
 * CreateEventandSendJSON serialises the record and passes the text to SendingLogMsg, which
 * delivers it on Android only.
 */
#include "module/bridge/EventLog.h"

#include <utility>

#include "engine/data/Record.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "module/bridge/HostBridgeSender.h"

// Parameters and members share names: inside each initialiser's parentheses the name means the
// parameter, which is moved from.
EventLog::EventLog(std::optional<std::string> eventName, std::optional<std::string> message,
                   std::optional<std::string> target, std::optional<std::string> value,
                   std::optional<std::string> eventDetail)
    : eventName(std::move(eventName)),
      message(std::move(message)),
      target(std::move(target)),
      value(std::move(value)),
      eventDetail(std::move(eventDetail)) {}

EventLog::NavigationMessage::NavigationMessage(std::string type, std::string e_name, std::string sources)
    : message_type(std::move(type)), data{std::move(e_name), std::move(sources)} {}

void EventLog::EventJsonHelper::CreateEventandSendJSON(std::string_view type, std::string_view eventname,
                                                       std::string_view scene_name) {
    const NavigationMessage message{std::string(type), std::string(eventname), std::string(scene_name)};
    SendingLogMsg(engine::data::WriteJson(message));
}

void EventLog::EventJsonHelper::SendingLogMsg(std::string_view jsonMsg) {
    using engine::Application;
    using engine::RuntimePlatform;
    // Comes before the platform check, so the text is in the log even where nothing is delivered.
    engine::Log::Info(jsonMsg);
    if (Application::Platform() == RuntimePlatform::Android) {
        if (const engine::HostBridgeResult result = HostBridgeSender::Deliver(jsonMsg); !result)
            engine::Log::Error("An error occurred: " + result.error);
        return;
    }
    // Reached only off Android. An iOS player, or a desktop build outside the editor, ends with
    // just the first log line.
    if (Application::Platform() != RuntimePlatform::IPhonePlayer && Application::IsEditor())
        engine::Log::Info("Editor Test: Simulated sending message to mobile app: " + std::string(jsonMsg));
}
