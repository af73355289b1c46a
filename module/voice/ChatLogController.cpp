/*
 * Toggles a panel between zero and full scale, using a flag to remember which way the next call
 * goes.
 */
#include "module/voice/ChatLogController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

ENGINE_REGISTER_COMPONENT(ChatLogController)

void ChatLogController::Describe(engine::TypeBuilder<ChatLogController>& t) {
    t.Field("ChatLogPanel", &ChatLogController::ChatLogPanel)
        .Method("OpenOrClosePanel", &ChatLogController::OpenOrClosePanel);
}

void ChatLogController::OpenOrClosePanel() {
    engine::GameObject* panel = ChatLogPanel.get();
    // Since calls during a tween are dropped, the flag can flip as soon as a tween starts: a
    // second call cannot reverse a half-finished one.
    if (!panel || engine::tween::IsTweening(*panel->transform())) return;
    if (_isOpen) {
        engine::tween::Scale(*panel->transform(), engine::Vector3::Zero(), 1.0f)
            .SetEase(engine::Ease::InSine);
        _isOpen = false;
    } else {
        engine::tween::Scale(*panel->transform(), engine::Vector3::One(), 1.0f)
            .SetEase(engine::Ease::OutSine);
        _isOpen = true;
    }
}
