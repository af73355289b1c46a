#include "module/voice/DeafultModeController.h"

ENGINE_REGISTER_COMPONENT(DeafultModeController)

namespace {
void Record(std::string_view call) {
    if (DeafultModeController::callRecorder) DeafultModeController::callRecorder(call);
}
}  // namespace

void DeafultModeController::Describe(engine::TypeBuilder<DeafultModeController>& t) {
    t.Method("SwitchToIslandMode", &DeafultModeController::SwitchToIslandMode)
        .Method("SwitchToLobbyMode", &DeafultModeController::SwitchToLobbyMode)
        .Method("OpenCharacterShadow_Lobby", &DeafultModeController::OpenCharacterShadow_Lobby);
}

void DeafultModeController::SwitchToIslandMode() { Record("DeafultModeController.SwitchToIslandMode"); }

void DeafultModeController::SwitchToLobbyMode() { Record("DeafultModeController.SwitchToLobbyMode"); }

void DeafultModeController::OpenCharacterShadow_Lobby() {
    Record("DeafultModeController.OpenCharacterShadow_Lobby");
}
