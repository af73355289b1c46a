/*
 * Turns the frame's typed characters into edits of a UTF-8 string while the field has focus.
 * Update builds the new text and passes it to setText, which cuts it, stores it, refreshes the
 * label and then notifies. Focus needs an interactable, active and enabled field, and disabling
 * the component drops it.
 */
#include "engine/ui/InputField.h"

#include <utility>

#include "engine/input/Input.h"
#include "engine/input/PointerEventData.h"
#include "engine/ui/Text.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(InputField)

namespace {

// Cuts at a character boundary at or before `limit` bytes.
void CutTo(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    // Steps back while the first byte to be dropped continues a character. "aé" takes 3 bytes, so
    // a limit of 2 lands inside the é and leaves "a".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

void RemoveLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) break;  // a lead byte or plain ASCII ends the character
    }
}

}  // namespace

void InputField::Describe(TypeBuilder<InputField>& t) {
    t.Field("text", &InputField::text_)
        .Field("textComponent", &InputField::textComponent)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("multiLine", &InputField::multiLine)
        .Field("interactable", &InputField::interactable)
        .Method("OnPointerClick", &InputField::OnPointerClick)
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField);
}

void InputField::setText(std::string value) {
    // Cutting comes before the comparison, so typing into a full field yields the same text and
    // notifies nobody.
    if (characterLimit > 0) CutTo(value, static_cast<std::size_t>(characterLimit));
    if (value == text_) return;
    text_ = std::move(value);
    Show();
    onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
    if (interactable && isActiveAndEnabled()) focused_ = true;
}

void InputField::DeactivateInputField() {
    focused_ = false;
}

void InputField::Awake() {
    Show();
}

void InputField::OnDisable() {
    focused_ = false;
}

void InputField::Update() {
    if (!focused_) return;
    const std::string& typed = Input::Current().InputString();
    if (typed.empty()) return;
    // Edits go to a copy, so a frame with several characters leads to one comparison and at most
    // one notification.
    std::string next = text_;
    for (const char c : typed) {
        if (c == '\b') {
            RemoveLastCharacter(next);
        } else if (c == '\n' || c == '\r') {
            if (multiLine) next.push_back('\n');
        } else {
            next.push_back(c);
        }
    }
    setText(std::move(next));
}

void InputField::OnPointerClick(PointerEventData*) {
    ActivateInputField();
}

void InputField::Show() {
    if (Text* shown = textComponent.get()) shown->text = text_;
}

}  // namespace engine
