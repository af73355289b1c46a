/*
 * Checks where a FreeLookCamera stands on its three orbits and how AxisState turns input into the
 * heading and height values that steer it. The orbit tests fix both axis values and compare the
 * shown placement after one step. The AxisState tests call Update directly, without a world. The
 * last test joins the two, feeding input to a live rig over several frames and then taking it off
 * screen.
 */
#include "engine/rig/FreeLookCamera.h"

#include <gtest/gtest.h>

#include "RigTestSupport.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"

namespace engine {
namespace {

// Follow target at (1, 0, 2); orbits top (4, 2), middle (2, 4), bottom (0, 6) as (height, radius).
TEST(FreeLookCamera, StandsOnTheOrbitAtHeadingXAndBlendsTheRigsByY) {
    struct Case {
        float x, y;
        Vector3 expected;
    };
    // X = 0 stands behind the target along -Z and X = 90 along -X; Y runs from 0 on the bottom
    // orbit to 1 on the top. For X 90, Y 0 the radius is 6, so x = 1 - 6 = -5. For Y 0.25 height
    // and radius are both halfway, 1 and 5, which gives (1, 1, 2 - 5).
    const Case cases[] = {
        {0, 0, {1, 0, -4}},     {0, 0.5f, {1, 2, -2}},  {0, 1, {1, 4, 0}},   {90, 0, {-5, 0, 2}},
        {90, 0.5f, {-3, 2, 2}}, {90, 1, {-1, 4, 2}},    {180, 0, {1, 0, 8}}, {180, 0.5f, {1, 2, 6}},
        {180, 1, {1, 4, 4}},    {0, 0.25f, {1, 1, -3}},  // halfway between bottom and middle
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* freeLook = rig.MakeCamera<FreeLookCamera>("FreeLook", {0, 0, 0});
        Transform* target = rig.MakeTarget("Head", {1, 0, 2});
        freeLook->Follow = target;
        freeLook->LookAt = target;
        freeLook->m_Orbits = {{{4, 2}, {2, 4}, {0, 6}}};
        // An axis without a name is not read from Input, so the values set below are still in
        // place when the camera is placed.
        freeLook->m_XAxis.m_InputAxisName.clear();
        freeLook->m_YAxis.m_InputAxisName.clear();
        freeLook->m_XAxis.Value = c.x;
        freeLook->m_YAxis.Value = c.y;
        rig.world.Step(0.1);
        SCOPED_TRACE(testing::Message() << "X " << c.x << " Y " << c.y);
        EXPECT_TRUE(Equals(rig.shown()->position(), c.expected, 1e-4f));
        EXPECT_TRUE(Equals(rig.shown()->forward(), (target->position() - c.expected).Normalized(), 1e-4f));
    }
}

TEST(FreeLookCamera, HeadingCanFollowTheTargetsHeading) {
    Rig rig;
    auto* freeLook = rig.MakeCamera<FreeLookCamera>("FreeLook", {0, 0, 0});
    freeLook->Follow = rig.MakeTarget("Head", {0, 0, 0}, {0, 90, 0});
    // Three equal orbits make the result independent of the Y axis, leaving the heading as the one
    // thing tested.
    freeLook->m_Orbits = {{{0, 3}, {0, 3}, {0, 3}}};
    freeLook->m_XAxis.m_InputAxisName.clear();
    freeLook->m_YAxis.m_InputAxisName.clear();
    freeLook->m_BindingMode = BindingMode::LockToTargetWithWorldUp;
    rig.world.Step(0.1);
    EXPECT_TRUE(Equals(rig.shown()->position(), {-3, 0, 0}, 1e-4f));  // behind the target, which faces +X
    EXPECT_TRUE(Equals(rig.shown()->forward(), {1, 0, 0}, 1e-4f));    // no look-at: along the heading
}

TEST(AxisState, InputMovesTheValueByMaxSpeedTimesDeltaTimeThenWrapsOrClamps) {
    struct Case {
        AxisState axis;
        float input;
        float deltaTime;
        float expected;
    };
    const AxisState heading{
        .Value = 10, .m_MaxSpeed = 300, .m_MinValue = -180, .m_MaxValue = 180, .m_Wrap = true};
    AxisState inverted = heading;
    inverted.m_InvertInput = true;
    const AxisState blend{.Value = 0.5f, .m_MaxSpeed = 2, .m_MinValue = 0, .m_MaxValue = 1, .m_Wrap = false};
    const Case cases[] = {
        {heading, 0.5f, 0.1f, 25},    // 10 + 0.5 × 300 × 0.1
        {inverted, 0.5f, 0.1f, -5},   // inverted input turns the other way
        {heading, 2.0f, 0.3f, -170},  // 10 + 180 = 190 wraps to -170
        {heading, -4.0f, 0.2f, 130},  // 10 - 240 = -230 wraps to 130
        {heading, 1.0f, 0.0f, 10},    // no time, no movement
        {blend, 0.1f, 0.5f, 0.6f},    // 0.5 + 0.1 × 2 × 0.5
        {blend, 3.0f, 0.5f, 1.0f},    // stops at the top
        {blend, -3.0f, 0.5f, 0.0f},   // and at the bottom
    };
    Input input;
    for (const Case& c : cases) {
        AxisState axis = c.axis;
        axis.m_InputAxisValue = c.input;
        // Every case has non-zero input, so Update must return true even when no time passes or
        // the value is held at a limit: the result reports input, not movement.
        EXPECT_EQ(axis.Update(c.deltaTime, input), c.input != 0);
        EXPECT_NEAR(axis.Value, c.expected, 1e-4f) << "input " << c.input << " dt " << c.deltaTime;
    }
}

TEST(AxisState, NamedAxisIsReadFromInputEachUpdate) {
    Input input;
    input.PressKey(KeyCode::D);
    input.BeginFrame(0.1f);
    // The -7 is a leftover that Update must replace with the key's 1 before moving the value: 1 ×
    // 100 × 0.1 = 10.
    AxisState axis{.Value = 0, .m_MaxSpeed = 100, .m_InputAxisName = "Horizontal", .m_InputAxisValue = -7};
    axis.Update(0.1f, input);
    EXPECT_FLOAT_EQ(axis.m_InputAxisValue, 1);
    EXPECT_NEAR(axis.Value, 10, 1e-4f);
}

TEST(FreeLookCamera, LiveRigTurnsByItsAxisInputEachFrame) {
    Rig rig;
    auto* freeLook = rig.MakeCamera<FreeLookCamera>("FreeLook", {0, 0, 0});
    freeLook->Follow = rig.MakeTarget("Head", {0, 0, 0});
    freeLook->m_XAxis.m_InputAxisName.clear();
    freeLook->m_YAxis.m_InputAxisName.clear();
    freeLook->m_XAxis.m_InputAxisValue = 0.5f;  // as a drag handler would set it each frame
    freeLook->m_YAxis.m_InputAxisValue = -0.25f;
    rig.world.StepFrames(3, 0.1);
    EXPECT_NEAR(freeLook->m_XAxis.Value, 45, 1e-3f);     // 3 × 0.5 × 300 × 0.1
    EXPECT_NEAR(freeLook->m_YAxis.Value, 0.35f, 1e-4f);  // 0.5 - 3 × 0.25 × 2 × 0.1

    freeLook->m_XAxis.m_InputAxisValue = 0;
    freeLook->Priority = -1;
    rig.MakeCamera("Other", {0, 0, 0}, 0);  // the free look is no longer live: its axes rest
    // Full input would turn the heading by 1 × 300 × 0.1 = 30° a frame, so even one update after
    // losing the screen would show up as 75 instead of 45.
    freeLook->m_XAxis.m_InputAxisValue = 1;
    rig.world.StepFrames(3, 0.1);
    EXPECT_NEAR(freeLook->m_XAxis.Value, 45, 1e-3f);
}

}  // namespace
}  // namespace engine
