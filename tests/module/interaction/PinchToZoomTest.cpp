/*
 * Drives a pinch with two scripted touches and reads the scale of the target object. Both fingers
 * go down first, which sets the starting distance; later moves scale the target by the change in
 * distance since the previous frame. The cases cover growth, the lower limit and the end of the
 * gesture.
 */
#include "InteractionFixture.h"
#include "module/interaction/PinchToZoom.h"

namespace {

using interaction_test::InteractionFixture;

class PinchToZoomTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        Load(R"({"scene": "MainScene", "objects": [
          {"name": "Prop", "scale": [1, 2, 2.9]},
          {"name": "Pinch", "components": [{"type": "PinchToZoom", "fields": {"targetObject": "Prop"}}]}]})");
        Step();
    }
    engine::Vector3 scale() { return Object("Prop")->transform()->localScale(); }
    PinchToZoom* pinch() { return Get<PinchToZoom>("Pinch"); }
    void TwoFingersDown(float apart) {
        input().TouchBegin(0, {500, 500});
        input().TouchBegin(1, {500 + apart, 500});
        Step();
    }
};

TEST_F(PinchToZoomTest, FingersMovingApartBy100PixelsInOneFrameScaleByAboutOnePointOneSeven) {
    TwoFingersDown(100);
    EXPECT_TRUE(pinch()->isPinching);
    EXPECT_FLOAT_EQ(pinch()->previousDistance, 100);
    EXPECT_TRUE(engine::Equals(scale(), engine::Vector3{1, 2, 2.9f}));  // the first frame only measures

    input().TouchMove(1, {700, 500});
    Step();
    // The gain is 0.1 times 100 pixels times a frame of 1/60 s. Limits apply per axis: y grows to
    // about 2.33, while z would reach 2.9 * 1.1667 = 3.38 and is cut to 3, so the proportions
    // change.
    const float factor = 1 + 0.1f * 100 / 60.0f;
    EXPECT_NEAR(factor, 1.1667f, 1e-4);
    EXPECT_NEAR(scale().x, factor, 1e-4);
    EXPECT_NEAR(scale().y, 2 * factor, 1e-4);
    EXPECT_FLOAT_EQ(scale().z, 3);  // clamped to maxScale
    EXPECT_FLOAT_EQ(pinch()->previousDistance, 200);
}

TEST_F(PinchToZoomTest, PinchingInStopsAtMinScale) {
    TwoFingersDown(900);
    // Each frame closes 90 pixels, a factor of 1 - 0.1 * 90 / 60 = 0.85. x falls below 0.5 on the
    // fifth frame and y, starting at 2, on the ninth.
    for (int i = 0; i < 10; ++i) {
        input().TouchMove(1, {500 + 900 - 90.0f * (i + 1), 500});
        Step();
    }
    EXPECT_FLOAT_EQ(scale().x, 0.5f);
    EXPECT_GE(scale().y, 0.5f);
}

TEST_F(PinchToZoomTest, LiftingAFingerEndsThePinch) {
    TwoFingersDown(100);
    input().TouchEnd(1, {600, 500});
    Step();  // the ended touch is still listed: the pinch state is kept
    EXPECT_TRUE(pinch()->isPinching);
    Step();
    EXPECT_FALSE(pinch()->isPinching);
    EXPECT_TRUE(engine::Equals(scale(), engine::Vector3{1, 2, 2.9f}));
}

}  // namespace
