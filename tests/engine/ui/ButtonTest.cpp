/*
 * Presses a Button built from an inline JSON scene and checks which calls come out and in what
 * order. SetUp parses the scene, instantiates it into the World, finds the button and adds a
 * run-time listener next to the persistent calls from the data. Receivers and listener write to
 * one shared log, Calls(), which the tests compare with the expected entries. The log is a
 * function-local static that outlives a test, so SetUp has to clear it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/SceneData.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {
namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

class ButtonReceiver : public Component {
    ENGINE_COMPONENT(ButtonReceiver, Component)
public:
    // The scene data refers to these methods by string, so the names given here must match the
    // entries in onClickMethods.
    static void Describe(TypeBuilder<ButtonReceiver>& t) {
        t.Method("SwitchTab", &ButtonReceiver::SwitchTab).Method("ResetPage", &ButtonReceiver::ResetPage);
    }
    // The argument arrives as the text "2" in onClickArguments and reaches this method as an int,
    // hence the entry "SwitchTab:2".
    void SwitchTab(int index) {
        Calls().push_back(gameObject()->name() + ".SwitchTab:" + std::to_string(index));
    }
    void ResetPage() { Calls().push_back(gameObject()->name() + ".ResetPage"); }
};
ENGINE_REGISTER_COMPONENT(ButtonReceiver)

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calls().clear();
        std::string error;
        auto doc =
            SceneDocument::Parse(R"({"template": {"name": "Canvas", "components": [{"type": "CanvasGroup"}],
          "children": [
            {"name": "FittingRoomController", "components": [{"type": "ButtonReceiver"}, {"type": "ButtonReceiver"}]},
            {"name": "ZoomOutBtn", "active": false},
            {"name": "Tab2", "components": [{"type": "Button", "fields": {
                "onClickTargets": ["Canvas/FittingRoomController", "Canvas/FittingRoomController", "Canvas",
                                   "Canvas/ZoomOutBtn", "Canvas/FittingRoomController"],
                "onClickMethods": ["SwitchTab", "ResetPage", "ResetPage", "SetActive", ""],
                "onClickArguments": ["2", "", "", "true"]}}]}]}})",
                                 "Canvas.json", error);
        ASSERT_TRUE(doc) << error;
        root = doc->Instantiate(world, nullptr).at(0);
        // The button sits on the child Tab2, so it is looked up from the Canvas root downwards.
        button = root->GetComponentInChildren<Button>();
        ASSERT_NE(button, nullptr);
        button->onClick.AddListener([] { Calls().push_back("listener"); });
    }
    World world;
    GameObject* root = nullptr;
    Button* button = nullptr;
};

TEST_F(ButtonTest, PressRunsThePersistentCallsInOrderThenTheListeners) {
    EXPECT_TRUE(button->Press());
    // Every receiver on the target gets the call; a target without one (Canvas) gets nothing.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{
                  "FittingRoomController.SwitchTab:2", "FittingRoomController.SwitchTab:2",
                  "FittingRoomController.ResetPage", "FittingRoomController.ResetPage", "listener"}));
    // ZoomOutBtn starts inactive in the scene, so being active here proves that the SetActive call
    // ran with "true" as its argument.
    EXPECT_TRUE(root->transform()->Find("ZoomOutBtn")->gameObject()->activeSelf());
}

TEST_F(ButtonTest, CallsToADestroyedTargetAreSkipped) {
    world.DestroyImmediate(root->transform()->Find("FittingRoomController")->gameObject());
    EXPECT_TRUE(button->Press());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"listener"}));
}

TEST_F(ButtonTest, ButtonThatCannotBePressedCallsNothing) {
    struct Case {
        const char* label;
        // Captureless lambdas convert to this plain function pointer, so a case can't hold state
        // and works on the button passed in.
        void (*block)(Button&);
    };
    const Case cases[] = {
        {"not interactable", [](Button& b) { b.interactable = false; }},
        {"disabled", [](Button& b) { b.setEnabled(false); }},
        {"inactive", [](Button& b) { b.gameObject()->SetActive(false); }},
        {"group above not interactable",
         [](Button& b) {
             b.gameObject()->parentObject()->GetComponent<CanvasGroup>()->interactable = false;
         }},
    };
    for (const Case& c : cases) {
        // Builds another copy of the scene and points root and button at it, so a block applied by
        // the previous case doesn't carry over. It also empties the log.
        SetUp();
        c.block(*button);
        EXPECT_FALSE(button->Press()) << c.label;
        EXPECT_TRUE(Calls().empty()) << c.label;
    }
    // A group that ignores its parents shields the button from the one above.
    SetUp();
    // The group on the root would block the press, as in the last case above; the button's own
    // group cuts that link.
    root->GetComponent<CanvasGroup>()->interactable = false;
    button->gameObject()->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
    EXPECT_TRUE(button->Press());
}

}  // namespace
}  // namespace engine
