#pragma once
// The scrolling chat transcript: one bar per message entry ("text~0" for BEXO, "text~1" for the user),
// styled by speaker; everything after the first "~" is not shown and its first piece selects the style.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/ui/InputField.h"

class ChatManager : public engine::Component {
    ENGINE_COMPONENT(ChatManager, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ChatManager>& t);

    engine::Ref<engine::Transform> content;
    engine::Ref<engine::GameObject> chatBarTemplate;
    std::vector<std::string> chatData;
    engine::Color user1ImageColor = engine::Color::White();
    engine::Color user2ImageColor = engine::Color::White();
    int fontSize = 14;
    engine::Ref<engine::InputField> inputField_Text;
    std::string lastUser;  // "0", "1" or empty before the first bar

    void Start() override;
    void Update() override;

    void ShowUserMsg();
    void ReceivedMsgFromServer(std::string msg);
    void SendMsgFromInputfield();

private:
    engine::Task DisplayEntry(std::string entry);
};
