/*
 * Checks that an attachment component makes the virtual camera on its own object follow and look
 * at the parent object. No frame is stepped after loading, so the references have to be in place
 * as soon as the scene has been created.
 */
#include "InteractionFixture.h"
#include "engine/rig/VirtualCamera.h"
#include "module/interaction/Camera_Attachment.h"

namespace {

class Camera_AttachmentTest : public interaction_test::InteractionFixture {};

TEST_F(Camera_AttachmentTest, AttachedVirtualCameraFollowsAndLooksAtItsParentFromCreation) {
    Load(R"({"scene": "MainScene", "objects": [
      {"name": "BEXO", "children": [{"name": "MainCamera", "components": [
        {"type": "VirtualCamera"}, {"type": "Camera_Attachment"}]}]}]})");
    engine::Transform* companion = Object("BEXO")->transform();
    auto* camera = Get<engine::VirtualCamera>("BEXO/MainCamera");
    EXPECT_EQ(camera->Follow.get(), companion);
    EXPECT_EQ(camera->LookAt.get(), companion);
    EXPECT_EQ(Get<Camera_Attachment>("BEXO/MainCamera")->target.get(), companion);
}

}  // namespace
