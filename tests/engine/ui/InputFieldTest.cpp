/*
 * Types text through the Input service and checks what an InputField keeps, shows and reports. In
 * the fixture, Typed queues the text and then steps the world one frame, in which a focused field
 * takes it. The last test drives a ScriptedInput and an Input by hand, without a world.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

class InputFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* go = world.CreateGameObject("Feedback_Text");
        shown = go->AddComponent<Text>();
        field = go->AddComponent<InputField>();
        field->textComponent = shown;
        field->onValueChanged.AddListener([this](const std::string& t) { changes.push_back(t); });
    }
    // A frame with the text typed before it.
    void Typed(std::string_view text) {
        world.Service<engine::Input>().TypeText(text);
        world.Step(1.0 / 60);
    }

    World world;
    Text* shown = nullptr;
    InputField* field = nullptr;
    std::vector<std::string> changes;
};

TEST_F(InputFieldTest, OnlyAFocusedFieldTakesTypedTextAndShowsIt) {
    Typed("ignored");
    EXPECT_EQ(field->text(), "");
    field->ActivateInputField();
    Typed("Gre");
    // The field appends: the unfocused "ignored" was dropped rather than saved up, so the text is
    // "Gre" plus "at", with one change reported per frame.
    Typed("at");
    EXPECT_EQ(field->text(), "Great");
    EXPECT_EQ(shown->text, "Great");
    EXPECT_EQ(changes, (std::vector<std::string>{"Gre", "Great"}));
    world.Step(1.0 / 60);
    EXPECT_EQ(world.Service<engine::Input>().InputString(), "");  // typed text lasts one frame
    EXPECT_EQ(field->text(), "Great");
    field->gameObject()->SetActive(false);
    EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, BackspaceRemovesWholeCharactersAndLineBreaksNeedAMultiLineField) {
    field->ActivateInputField();
    // The two bytes C3 A9 are one character in UTF-8. The first backspace removes both, the second
    // removes the h, and the line break is dropped, leaving "ithere".
    Typed("h\xC3\xA9\b\bi\nthere");
    EXPECT_EQ(field->text(), "ithere");
    field->multiLine = true;
    Typed("\nbye");
    EXPECT_EQ(field->text(), "ithere\nbye");
}

TEST_F(InputFieldTest, TheCharacterLimitCutsAtACharacterBoundary) {
    field->characterLimit = 4;
    // The limit counts bytes here: "ab" and the first two-byte character fill all 4, and the
    // second would make 6, so it is left out whole.
    field->setText("ab\xC3\xA9\xC3\xA9");
    EXPECT_EQ(field->text(), "ab\xC3\xA9");
}

TEST(ScriptedInputText, ATypeStepDeliversItsTextInOneFrame) {
    Input input;
    ScriptedInput script;
    script.Type("Great").Type("!");
    // Advance comes before BeginFrame, which makes the queued text readable as this frame's input.
    script.Advance(input, 0.1f);
    input.BeginFrame(0.1f);
    EXPECT_EQ(input.InputString(), "Great");
    script.Advance(input, 0.1f);
    input.BeginFrame(0.1f);
    EXPECT_EQ(input.InputString(), "!");
}

}  // namespace
}  // namespace engine
