/*
 * Checks an input action set with one map, Main, whose single button action, Move, is bound to the
 * left mouse button. Two tests use the object alone and cover its contents, iteration, lookup,
 * binding mask, device list and disposal. The last one also steps a world and follows the action's
 * pressed state from frame to frame.
 */
#include "InteractionFixture.h"
#include "module/interaction/CustomActions.h"

namespace {

using interaction_test::InteractionFixture;

TEST(CustomActions, DefinesTheMainMapWithTheMoveButtonOnTheLeftMouseButton) {
    CustomActions actions;
    ASSERT_TRUE(actions.asset);
    ASSERT_NE(actions.m_Main, nullptr);
    ASSERT_NE(actions.m_Main_Move, nullptr);
    EXPECT_EQ(actions.m_Main->name, "Main");
    EXPECT_EQ(actions.m_Main->id, "c606da15-dcd7-4108-82a3-74e8afe84811");
    EXPECT_EQ(actions.m_Main_Move->name, "Move");
    EXPECT_EQ(actions.m_Main_Move->type, "Button");
    EXPECT_EQ(actions.m_Main_Move->id, "35c25af0-d47d-4699-9efd-def0c36169d1");
    ASSERT_EQ(actions.m_Main->bindings.size(), 1u);
    EXPECT_EQ(actions.m_Main->bindings[0].id, "badecba0-4f95-4436-8839-468814b2f0cd");
    EXPECT_EQ(actions.m_Main->bindings[0].path, "<Mouse>/leftButton");
    EXPECT_EQ(actions.m_Main->bindings[0].action, "Move");
    ASSERT_EQ(actions.m_Main_Move->bindings.size(), 1u);
    EXPECT_TRUE(actions.controlSchemes().empty());

    int count = 0;
    for (CustomActions::InputAction* action : actions) {
        EXPECT_EQ(action, actions.m_Main_Move);
        ++count;
    }
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(actions.Contains(actions.m_Main_Move));
    // Lookup works with the action's id and returns the very object that m_Main_Move points to.
    EXPECT_EQ(actions.FindAction("35c25af0-d47d-4699-9efd-def0c36169d1"), actions.m_Main_Move);
}

TEST(CustomActions, MaskAndDevicesGoToTheSetAndDisposeDestroysIt) {
    CustomActions actions;
    EXPECT_FALSE(actions.bindingMask());
    CustomActions::InputBinding mask;
    mask.groups = "Touch";
    actions.setBindingMask(mask);
    actions.setDevices(std::vector<std::string>{"Mouse"});
    ASSERT_TRUE(actions.asset->bindingMask);
    EXPECT_EQ(actions.asset->bindingMask->groups, "Touch");
    EXPECT_EQ(actions.devices(), (std::vector<std::string>{"Mouse"}));

    // Disposal destroys the set and nulls both pointers, so copies of them taken earlier must not
    // be used afterwards. Iteration then gives an empty range, and the mask reads as unset.
    actions.Dispose();
    EXPECT_FALSE(actions.asset);
    EXPECT_EQ(actions.m_Main, nullptr);
    EXPECT_EQ(actions.m_Main_Move, nullptr);
    EXPECT_EQ(actions.begin(), actions.end());
    EXPECT_FALSE(actions.bindingMask());
}

class CustomActionsInput : public InteractionFixture {};

TEST_F(CustomActionsInput, AnEnabledMoveActionFollowsTheLeftMouseButton) {
    CustomActions actions;
    input().PressMouseButton(0);
    Step();
    EXPECT_FALSE(actions.m_Main_Move->IsPressed());  // disabled until enabled

    // The button has been down since before this call; the action picks that up at once, without a
    // step, and reports it as a press of the current frame.
    actions.Enable();
    EXPECT_TRUE(actions.m_Main->enabled());
    EXPECT_TRUE(actions.m_Main_Move->IsPressed());
    EXPECT_TRUE(actions.m_Main_Move->WasPressedThisFrame());
    // The button is still held, but the press counts as new for one frame only.
    Step();
    EXPECT_FALSE(actions.m_Main_Move->WasPressedThisFrame());
    input().ReleaseMouseButton(0);
    Step();
    EXPECT_FALSE(actions.m_Main_Move->IsPressed());
    EXPECT_TRUE(actions.m_Main_Move->WasReleasedThisFrame());

    // Button 1 is the right mouse button, which has no binding in this set.
    input().PressMouseButton(1);
    Step();
    EXPECT_FALSE(actions.m_Main_Move->IsPressed());
}

}  // namespace
