#pragma once
// Chat mode on "ControllerTower".
// Not built yet: only the entry points the host message routing calls and the shared mode flag. Each entry
// point reports itself to `callRecorder` so that tests can follow the routing; the modes' own work (cameras,
// tweens, the companion's pose) replaces this when the chat mode is built.
#include <functional>
#include <string_view>

#include "engine/core/Component.h"

class ChatModeController : public engine::Component {
    ENGINE_COMPONENT(ChatModeController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ChatModeController>& t);

    // Chat mode is on.
    static inline bool _isChat = false;

    // Receives "ChatModeController.<entry>" for each call while set (tests).
    static inline std::function<void(std::string_view)> callRecorder;

    void EnterChatMode();
    void ExtChatMode();
};
