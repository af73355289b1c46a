#include "module/voice/ChatModeController.h"

ENGINE_REGISTER_COMPONENT(ChatModeController)

namespace {
void Record(std::string_view call) {
    if (ChatModeController::callRecorder) ChatModeController::callRecorder(call);
}
}  // namespace

void ChatModeController::Describe(engine::TypeBuilder<ChatModeController>& t) {
    t.Method("EnterChatMode", &ChatModeController::EnterChatMode)
        .Method("ExtChatMode", &ChatModeController::ExtChatMode);
}

void ChatModeController::EnterChatMode() { Record("ChatModeController.EnterChatMode"); }

void ChatModeController::ExtChatMode() { Record("ChatModeController.ExtChatMode"); }
