/*
 * Checks a component that feeds finger and right-mouse drags into the axes of a free-look camera
 * rig, aims the rig at the companion's head and can move the camera object to a given position.
 * The fixture loads a companion with its chain of bones and steps once. Tests queue touch or mouse
 * input, step and read the input values of the two axes.
 */
#include "InteractionFixture.h"
#include "engine/rig/FreeLookCamera.h"
#include "module/interaction/FreeLookInput.h"

namespace {

using interaction_test::InteractionFixture;

// The nesting has to match the path in FreeLookInput::kHeadPath, so renaming a bone or dropping a
// level makes the head lookup fail. The multiplier of 2 doubles the axis values expected in the
// tests.
const char* kCompanion = R"({"scene": "MainScene", "objects": [
  {"name": "BEXO", "children": [
    {"name": "BEXO_Holder", "children": [{"name": "Walk.001", "children": [{"name": "mixamorig:Hips", "children": [
      {"name": "mixamorig:Spine", "children": [{"name": "mixamorig:Spine1", "children": [
        {"name": "mixamorig:Spine2", "children": [{"name": "mixamorig:Neck", "children": [
          {"name": "mixamorig:Head"}]}]}]}]}]}]}]},
    {"name": "FreeLookCamera", "components": [
      {"type": "FreeLookCamera"},
      {"type": "FreeLookInput", "fields": {"rotationSpeedMultiplier": 2}}]}]}]})";

class FreeLookInputTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        Load(kCompanion);
        Step();
    }
    engine::FreeLookCamera* rig() { return Get<engine::FreeLookCamera>("BEXO/FreeLookCamera"); }
    FreeLookInput* feeder() { return Get<FreeLookInput>("BEXO/FreeLookCamera"); }
    // One finger down, then moved by delta in the next frame.
    void Swipe(engine::Vector2 delta, engine::Vector2 from = {400, 400}) {
        // The touch needs a frame of its own before it moves, so that the second frame has a
        // delta. The finger stays down afterwards, so end the touch before swiping again.
        input().TouchBegin(0, from);
        Step();
        input().TouchMove(0, from + delta);
        Step();
    }
};

TEST_F(FreeLookInputTest, RigFollowsTheHeadAndOnlyThisComponentFeedsItsAxes) {
    engine::Transform* head = Object("BEXO")->transform()->Find(FreeLookInput::kHeadPath);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(rig()->Follow.get(), head);
    EXPECT_EQ(rig()->LookAt.get(), head);
    // With empty axis names the rig reads no input axis by itself, which would otherwise compete
    // with the values fed to it.
    EXPECT_TRUE(rig()->m_XAxis.m_InputAxisName.empty());
    EXPECT_TRUE(rig()->m_YAxis.m_InputAxisName.empty());
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_MaxSpeed, 600);
    EXPECT_FLOAT_EQ(rig()->m_YAxis.m_MaxSpeed, 4);
}

TEST_F(FreeLookInputTest, FingerDragFeedsItsDeltaTimesTheMultiplier) {
    Swipe({30, -10});
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_InputAxisValue, 60);
    EXPECT_FLOAT_EQ(rig()->m_YAxis.m_InputAxisValue, -20);
    Step();  // the finger rests: no input
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_InputAxisValue, 0);
}

TEST_F(FreeLookInputTest, RightMouseDragFeedsTheMouseAxes) {
    input().PressMouseButton(1);
    Step();
    // 50 pixels read as 5 on the mouse axis and the multiplier makes that 10; 20 pixels read as 2
    // and become 4.
    input().SetMousePosition({50, 20});  // "Mouse X" 5, "Mouse Y" 2
    Step();
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_InputAxisValue, 10);
    EXPECT_FLOAT_EQ(rig()->m_YAxis.m_InputAxisValue, 4);
}

TEST_F(FreeLookInputTest, DragOverTheUserInterfaceDoesNotOrbit) {
    // A panel over the lower half of the screen.
    Load(R"({"scene": "MainScene", "objects": [
      {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "position": [540, 480, 0],
         "components": [{"type": "RectTransform", "fields": {"sizeDelta": [1080, 960]}}, {"type": "Image"}]}]}]})");
    // The panel is 960 high and centred on y = 480, so it covers y from 0 to 960. The default
    // start at (400, 400) lies on it, while y = 1500 further down does not.
    Swipe({30, 10});
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_InputAxisValue, 0);
    // Finger 0 has to be lifted before the next swipe can begin a touch with the same id.
    input().TouchEnd(0, {430, 410});
    Step(2);

    Swipe({30, 10}, {400, 1500});  // above the panel the drag orbits
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_InputAxisValue, 60);
    input().TouchEnd(0, {430, 1510});
    Step(2);

    input().PressMouseButton(1);
    Step();
    // This point is on the panel too, so the mouse drag is held back just like the finger.
    input().SetMousePosition({50, 20});
    Step();
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_InputAxisValue, 0);
}

TEST_F(FreeLookInputTest, DisablingMidDragStopsTheOrbit) {
    Swipe({30, 10});
    // Makes sure that an orbit is under way, so the zeros below come from disabling. No step
    // follows, which means that setEnabled itself has to clear both axes.
    ASSERT_NE(rig()->m_XAxis.m_InputAxisValue, 0);
    feeder()->setEnabled(false);
    EXPECT_FLOAT_EQ(rig()->m_XAxis.m_InputAxisValue, 0);
    EXPECT_FLOAT_EQ(rig()->m_YAxis.m_InputAxisValue, 0);
}

TEST_F(FreeLookInputTest, MoveToPositionGetsThereInOneAndAHalfSeconds) {
    feeder()->MoveToPosition({4, 0, 2});
    // 45 frames are 0.75 seconds, half of the move's time; with the 50 below it is 95 frames,
    // about 1.58 seconds, just past its end.
    Step(45);
    EXPECT_FALSE(engine::Equals(Object("BEXO/FreeLookCamera")->transform()->position(),
                                engine::Vector3{4, 0, 2}, 1e-3f));
    Step(50);
    EXPECT_TRUE(engine::Equals(Object("BEXO/FreeLookCamera")->transform()->position(),
                               engine::Vector3{4, 0, 2}, 1e-4f));
}

}  // namespace
