/*
 * Checks a component that turns gyroscope yaw or mouse motion into a horizontal camera offset and
 * slides a background object with it. Scenes come from a text builder, so a test can vary the
 * component's fields and the camera's body stage. Platform and gyroscope are set before loading,
 * because the input source is already chosen when loading ends. Tests then step past a 0.1 second
 * start delay and read the offsets and the background's position.
 */
#include <string>

#include "InteractionFixture.h"
#include "engine/log/Log.h"
#include "engine/rig/VirtualCamera.h"
#include "module/interaction/CameraTilt.h"

namespace {

using engine::Vector3;
using interaction_test::InteractionFixture;

// The text is joined around the two arguments, so tiltFields has to be the inside of a JSON
// object, without its braces. A bodyStage of 1 gives the camera its transposer, and 0 leaves it
// without one.
std::string TiltScene(const std::string& tiltFields, int bodyStage = 1) {
    return R"({"scene": "MainScene", "objects": [
      {"name": "Target"},
      {"name": "Background", "position": [9, 9, 9]},
      {"name": "ModelCamera", "components": [
        {"type": "VirtualCamera", "fields": {"bodyStage": )" +
           std::to_string(bodyStage) + R"(, "transposer.m_FollowOffset": [0, 1, -3]}},
        {"type": "CameraTilt", "fields": {)" +
           tiltFields + R"(}}]}]})";
}

const std::string kWired =
    R"("virtualCamera": "ModelCamera", "lookAtTarget": "Target", "backgroundObject": "Background")";

// The attitude whose converted form (x, y, -z, -w) turns the given yaw.
engine::Quaternion AttitudeForYaw(float yaw) {
    // Flipping the signs of z and w twice gives back the same rotation, so the same conversion
    // serves in both directions.
    const engine::Quaternion c = engine::Quaternion::Euler(0, yaw, 0);
    return {c.x, c.y, -c.z, -c.w};
}

class CameraTiltTest : public InteractionFixture {
protected:
    CameraTilt* tilt() { return Get<CameraTilt>("ModelCamera"); }
    Vector3 background() { return Object("Background")->transform()->localPosition(); }
};

TEST_F(CameraTiltTest, GyroscopeYawSteadyAt270TiltsToFiveAndSlidesTheBackgroundTo2_5) {
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    input().SetGyroSupported(true);
    input().SetGyroAttitude(AttitudeForYaw(270));
    engine::ScopedLogCapture log;
    Load(TiltScene(kWired));
    ASSERT_TRUE(tilt()->useGyroscope);
    EXPECT_TRUE(input().Gyro().enabled);
    EXPECT_EQ(Get<engine::VirtualCamera>("ModelCamera")->LookAt.get(), Object("Target")->transform());
    EXPECT_TRUE(engine::Equals(tilt()->initialFollowOffset, Vector3{0, 1, -3}));
    // The background was placed at (9, 9, 9) in the scene; it is moved to its resting place before
    // any frame has run.
    EXPECT_TRUE(engine::Equals(background(), Vector3{0, 0.43f, -6.5f}));

    Step(3);  // before the 0.1 s start nothing slides
    EXPECT_FALSE(tilt()->isGameActive);
    // The gyroscope already reads 270, yet the smoothed yaw still holds its starting value of 180.
    EXPECT_FLOAT_EQ(tilt()->smoothedGyroY, 180);

    // Ten seconds of frames let the smoothing come within 0.001 of its goal.
    Step(600);
    EXPECT_TRUE(tilt()->isGameActive);
    EXPECT_EQ(log->Count("Game logic started: Background sliding enabled."), 1u);
    EXPECT_NEAR(tilt()->smoothedGyroY, 270, 1e-3);
    EXPECT_NEAR(tilt()->targetXOffset, 5, 1e-3);
    EXPECT_NEAR(tilt()->currentXOffset, 5, 1e-3);
    // A yaw of 270 lies 90 degrees past the resting 180 and settles at an offset of 5. The slide
    // is half the offset, so the background ends at 2.5, just as the full offset of 10 gives 5 in
    // the mouse test.
    EXPECT_NEAR(background().x, 2.5f, 1e-3);
    EXPECT_FLOAT_EQ(background().y, 0.43f);
    EXPECT_FLOAT_EQ(background().z, -6.5f);
}

TEST_F(CameraTiltTest, MouseAxisOfTenPerFrameSaturatesTheTargetOffsetAtMaxX) {
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxEditor);
    input().SetGyroSupported(true);  // the editor still takes the mouse
    Load(TiltScene(kWired));
    ASSERT_FALSE(tilt()->useGyroscope);
    Step(10);
    ASSERT_TRUE(tilt()->isGameActive);

    float x = 0;
    for (int frame = 0; frame < 3; ++frame) {
        x += 100;  // "Mouse X" reads 10 for 100 pixels
        input().SetMousePosition({x, 500});
        Step();
    }
    EXPECT_FLOAT_EQ(tilt()->targetXOffset, 10);
    Step(300);
    EXPECT_FLOAT_EQ(tilt()->targetXOffset, 10);  // a still mouse keeps the offset
    EXPECT_NEAR(background().x, 5, 1e-3);
}

TEST_F(CameraTiltTest, InvalidSetUpLogsAnErrorAndDisablesTheComponent) {
    struct Case {
        const char* what;
        std::string fields;
        int bodyStage;
    };
    // Each case spoils one thing in an otherwise working set-up. A range from 3 to 3 has no width,
    // so an offset cannot be placed in it by proportion.
    const Case cases[] = {
        {"minX equal to maxX", kWired + R"(, "minX": 3, "maxX": 3)", 1},
        {"slide range reversed", kWired + R"(, "minBackgroundSlide": 5, "maxBackgroundSlide": -5)", 1},
        {"no virtual camera", R"("lookAtTarget": "Target", "backgroundObject": "Background")", 1},
        {"no look-at target", R"("virtualCamera": "ModelCamera", "backgroundObject": "Background")", 1},
        {"no transposer stage", kWired, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World fresh;
        engine::Scene* s = fresh.sceneManager().CreateScene("MainScene");
        // The capture starts before the scene is instantiated, so an error logged during creation
        // is counted too.
        engine::ScopedLogCapture log;
        std::string error;
        auto doc = engine::SceneDocument::Parse(TiltScene(c.fields, c.bodyStage), "tilt.json", error);
        ASSERT_TRUE(doc) << error;
        doc->Instantiate(fresh, s);
        fresh.StepFrames(30, interaction_test::kFrame);

        // Index 2 is ModelCamera, the third object in TiltScene; reordering that list breaks this
        // lookup.
        CameraTilt* t = s->GetRootGameObjects()[2]->GetComponent<CameraTilt>();
        EXPECT_FALSE(t->enabled());
        EXPECT_FALSE(t->isGameActive);
        EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
        EXPECT_TRUE(log->ContainsSubstring("CameraTilt disabled"));
    }
}

TEST_F(CameraTiltTest, DisablingRestoresTheBackgroundAndALaterEnableSlidesAtOnce) {
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxEditor);
    Load(TiltScene(kWired));
    Step(10);
    input().SetMousePosition({300, 0});
    Step(120);
    // If nothing had slid by now, finding the background at x = 0 below would prove nothing.
    ASSERT_GT(background().x, 1);

    tilt()->setEnabled(false);
    EXPECT_TRUE(engine::Equals(background(), Vector3{0, 0.43f, -6.5f}));
    EXPECT_FLOAT_EQ(tilt()->targetXOffset, 0);
    EXPECT_FLOAT_EQ(tilt()->currentXOffset, 0);
    EXPECT_FLOAT_EQ(tilt()->smoothedGyroY, 180);

    tilt()->setEnabled(true);
    // No frame runs in between, so the start delay is not waited for a second time.
    EXPECT_TRUE(tilt()->isGameActive);
}

}  // namespace
