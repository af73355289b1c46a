#pragma once
// Scene-bound senders of events and test texts to the host app, and an entry the host may call.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"

class SendReactMSg : public engine::Component {
    ENGINE_COMPONENT(SendReactMSg, engine::Component)

public:
    static void Describe(engine::TypeBuilder<SendReactMSg>& t);

    // Sends the generic event record, compact.
    void CreateAndSendJson(std::optional<std::string> eventName, std::optional<std::string> message,
                           std::optional<std::string> target, std::optional<std::string> value,
                           std::optional<std::string> eventDetail);
    // Delivers the text; a failed delivery is dropped without a message.
    void SendingLogMsg(std::string_view msg);
    // Delivers "Here is the Message".
    void ButtonPressed();
    void OnMessageReceived(std::string message);
};
