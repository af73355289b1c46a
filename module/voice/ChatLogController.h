#pragma once
// Opens and closes the transcript panel with a 1 s scale tween; ignored while the panel is tweening.
#include "engine/core/Component.h"

class ChatLogController : public engine::Component {
    ENGINE_COMPONENT(ChatLogController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ChatLogController>& t);

    engine::Ref<engine::GameObject> ChatLogPanel;
    bool _isOpen = false;

    void OpenOrClosePanel();
};
