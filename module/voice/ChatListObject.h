#pragma once
// One chat bar of the transcript (on the chat-bar template): its texts, bar image, avatar and speaker name.
#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

class ChatListObject : public engine::Component {
    ENGINE_COMPONENT(ChatListObject, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ChatListObject>& t);

    engine::Ref<engine::Text> parentText;
    engine::Ref<engine::Image> chatbarImage;
    engine::Ref<engine::Text> childText;
    engine::Ref<engine::Image> userImage;
    engine::Ref<engine::Text> CharName;
};
