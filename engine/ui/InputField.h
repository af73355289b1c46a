#pragma once
// A one-text field the user types into. A click on it focuses it; while focused, the frame's typed text
// (Input::InputString) is appended, a backspace removes the last character (whole UTF-8 sequences) and a
// line break is kept only in a multi-line field. `textComponent`, when set, shows the text.
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {

class PointerEventData;
class Text;

class InputField : public Component {
    ENGINE_COMPONENT(InputField, Component)

public:
    static void Describe(TypeBuilder<InputField>& t);

    Ref<Text> textComponent;
    int characterLimit = 0;  // bytes; 0: no limit
    bool multiLine = false;
    bool interactable = true;
    Event<std::string> onValueChanged;

    const std::string& text() const { return text_; }
    // Notifies onValueChanged when the text changes; cut to characterLimit.
    void setText(std::string value);

    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    void Awake() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerClick(PointerEventData* data);

private:
    void Show();

    std::string text_;
    bool focused_ = false;
};

}  // namespace engine
