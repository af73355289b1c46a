/*
 * Registers the chat bar component and exposes its five references by name, so that they can be
 * assigned on the template that ChatManager copies.
 */
#include "module/voice/ChatListObject.h"

ENGINE_REGISTER_COMPONENT(ChatListObject)

void ChatListObject::Describe(engine::TypeBuilder<ChatListObject>& t) {
    t.Field("parentText", &ChatListObject::parentText)
        .Field("chatbarImage", &ChatListObject::chatbarImage)
        .Field("childText", &ChatListObject::childText)
        .Field("userImage", &ChatListObject::userImage)
        .Field("CharName", &ChatListObject::CharName);
}
