/*
 * Checks how a device attitude becomes a shift of the camera's aim point. The rig is loaded from
 * JSON, an attitude is put into the input service, frames are stepped, and the composer's tracked
 * offset is read back. The cases cover normal tracking, the toggle that pauses it, and rigs that
 * lack a camera or an aim stage.
 */
#include "InteractionFixture.h"
#include "engine/log/Log.h"
#include "engine/rig/VirtualCamera.h"
#include "module/interaction/GyroCameraRigControl.h"

namespace {

using interaction_test::InteractionFixture;

const char* kRig = R"({"scene": "MainScene", "objects": [
  {"name": "Target"},
  {"name": "Rig", "components": [
    {"type": "VirtualCamera", "fields": {"aimStage": 1, "LookAt": "Target",
                                         "composer.m_TrackedObjectOffset": [0, 0, 7]}},
    {"type": "GyroCameraRigControl", "fields": {"virtualCamera": "Rig"}}]}]})";

class GyroCameraRigControlTest : public InteractionFixture {
protected:
    engine::Composer* composer() { return Get<engine::VirtualCamera>("Rig")->GetStage<engine::Composer>(); }
};

TEST_F(GyroCameraRigControlTest, TrackedOffsetFollowsTheConvertedAttitudeTimesTiltAmount) {
    // Converted (x, y, -z, -w) this is a pitch of 2 and a yaw of 3 degrees.
    const engine::Quaternion c = engine::Quaternion::Euler(2, 3, 0);
    // Negating z and w here cancels the conversion, so the control ends up working with c itself.
    // Pitch 2 then gives x = 10 and yaw 3 gives y = 15, five units per degree, while z keeps the 7
    // from the rig.
    input().SetGyroAttitude({c.x, c.y, -c.z, -c.w});
    Load(kRig);
    Step(2);
    EXPECT_TRUE(input().Gyro().enabled);
    EXPECT_NEAR(composer()->m_TrackedObjectOffset.x, 10, 1e-3);
    EXPECT_NEAR(composer()->m_TrackedObjectOffset.y, 15, 1e-3);
    EXPECT_FLOAT_EQ(composer()->m_TrackedObjectOffset.z, 7);
}

TEST_F(GyroCameraRigControlTest, ChatModeLeavesTheAimAlone) {
    Load(kRig);
    Step();
    Get<GyroCameraRigControl>("Rig")->ChangeMode();
    composer()->m_TrackedObjectOffset = {1, 1, 1};
    const engine::Quaternion c = engine::Quaternion::Euler(10, 20, 0);
    input().SetGyroAttitude({c.x, c.y, -c.z, -c.w});
    Step(3);
    EXPECT_TRUE(engine::Equals(composer()->m_TrackedObjectOffset, engine::Vector3{1, 1, 1}));

    // A second call switches tracking back on, and the attitude set above, with pitch 10, shows up
    // as x = 50 after one frame.
    Get<GyroCameraRigControl>("Rig")->ChangeMode();
    Step();
    EXPECT_NEAR(composer()->m_TrackedObjectOffset.x, 50, 1e-3);
}

TEST_F(GyroCameraRigControlTest, WithoutCameraOrAimStageItLogsAndDoesNothing) {
    engine::ScopedLogCapture log;
    Load(R"({"scene": "MainScene", "objects": [
      {"name": "Plain", "components": [{"type": "VirtualCamera"},
                                       {"type": "GyroCameraRigControl", "fields": {"virtualCamera": "Plain"}}]},
      {"name": "Lonely", "components": [{"type": "GyroCameraRigControl"}]}]})");
    Step(3);
    EXPECT_TRUE(log->Contains("Virtual Camera is not assigned."));
    // The count spans both objects and all three frames, so an error repeated per frame would fail
    // here.
    EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
    EXPECT_EQ(Get<GyroCameraRigControl>("Plain")->composer, nullptr);
}

}  // namespace
