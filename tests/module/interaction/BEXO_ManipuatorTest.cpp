/*
 * Drives an object through simulated touches and mouse wheel turns and checks its position label,
 * pinch scaling, one-finger dragging and wheel scaling. The fixture loads a camera, a text label
 * and a prop limited to scales from 0.5 to 1.5, then steps once so that the label is filled. Tests
 * queue input, step a frame and read the prop's transform.
 */
#include "InteractionFixture.h"
#include "engine/render/Camera.h"
#include "module/interaction/BEXO_Manipuator.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using interaction_test::InteractionFixture;

class BEXO_ManipuatorTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        Load(R"({"scene": "MainScene", "objects": [
          {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
          {"name": "Label", "components": [{"type": "Text"}]},
          {"name": "Prop", "position": [0, 1.25, -3.5], "components": [{"type": "BEXO_Manipuator",
             "fields": {"minScale": 0.5, "maxScale": 1.5, "txtfield": "Label"}}]}]})");
        Step();
    }
    engine::Transform* prop() { return Object("Prop")->transform(); }
    void TwoFingers(Vector2 a, Vector2 b) {
        input().TouchBegin(0, a);
        input().TouchBegin(1, b);
        Step();
    }
};

TEST_F(BEXO_ManipuatorTest, ShowsTheWorldPositionWithTwoDecimals) {
    EXPECT_EQ(Get<engine::Text>("Label")->text, "(0.00, 1.25, -3.50)");
    // -0.001 rounds to zero and has to print without a minus sign, and 2.346 rounds up to 2.35.
    prop()->setPosition({-0.001f, 2.346f, 10});
    Step();
    EXPECT_EQ(Get<engine::Text>("Label")->text, "(0.00, 2.35, 10.00)");
}

TEST_F(BEXO_ManipuatorTest, PinchToTwiceTheStartDistanceStopsAtMaxScale) {
    TwoFingers({400, 900}, {500, 900});
    EXPECT_FLOAT_EQ(Get<BEXO_Manipuator>("Prop")->initialDistance, 100);
    // The fingers are now 200 apart after starting at 100, a factor of 2, which the limit cuts to
    // 1.5.
    input().TouchMove(1, {600, 900});
    Step();
    EXPECT_TRUE(engine::Equals(prop()->localScale(), Vector3{1.5f, 1.5f, 1.5f}));

    input().TouchMove(1, {460, 900});  // 0.6 of the start distance
    Step();
    // The factor applies to the scale at the start of the pinch, 1 * 60 / 100 = 0.6; applied to
    // the last frame's 1.5 it would give 0.9.
    EXPECT_TRUE(engine::Equals(prop()->localScale(), Vector3{0.6f, 0.6f, 0.6f}, 1e-5f));
}

TEST_F(BEXO_ManipuatorTest, PinchFromOneSpotSkipsTheRestOfTheFrame) {
    // Both fingers share one spot, so the start distance is 0 and no ratio can be formed from it.
    TwoFingers({500, 900}, {500, 900});
    input().TouchMove(1, {600, 900});
    input().Scroll({0, 2});  // would add 0.2 to the scale
    Step();
    EXPECT_TRUE(engine::Equals(prop()->localScale(), Vector3::One()));
}

TEST_F(BEXO_ManipuatorTest, OneFingerDragPullsTheObjectTowardsTheFingerAtDragSpeed) {
    auto* camera = Get<engine::Camera>("Main Camera");
    auto worldAt = [camera](Vector2 p) {
        return camera->ScreenToWorldPoint({p.x, p.y, camera->nearClipPlane});
    };
    input().TouchBegin(0, {540, 960});
    Step();
    const Vector3 start = prop()->position();
    EXPECT_TRUE(engine::Equals(Get<BEXO_Manipuator>("Prop")->offset, start - worldAt({540, 960}), 1e-5f));

    input().TouchMove(0, {640, 960});
    Step();
    const Vector3 target = worldAt({640, 960}) + (start - worldAt({540, 960}));
    // The prop closes 1/60 of the gap in this frame, so it trails the finger instead of jumping to
    // it.
    const Vector3 expected = start + (target - start) * (1.0f / 60);
    EXPECT_TRUE(engine::Equals(prop()->position(), expected, 1e-5f));
    EXPECT_GT(prop()->position().x, start.x);
}

TEST_F(BEXO_ManipuatorTest, MouseWheelScalesWithinTheLimits) {
    input().Scroll({0, 2});  // "Mouse ScrollWheel" 0.2
    Step();
    EXPECT_TRUE(engine::Equals(prop()->localScale(), Vector3{1.2f, 1.2f, 1.2f}, 1e-6f));
    // 30 would add 3 and -30 would take 3 away, so both turns run into a limit.
    input().Scroll({0, 30});
    Step();
    EXPECT_TRUE(engine::Equals(prop()->localScale(), Vector3{1.5f, 1.5f, 1.5f}));
    input().Scroll({0, -30});
    Step();
    EXPECT_TRUE(engine::Equals(prop()->localScale(), Vector3{0.5f, 0.5f, 0.5f}));
}

}  // namespace
