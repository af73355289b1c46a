/*
 * Walks a companion with a simulated joystick over a box-shaped ground and checks its speed,
 * heading, walking flag, stop at a ledge, vertical speed at rest and the fading of the input
 * panel. The fixture loads the scene, registers the companion with the mover, swaps in a fixed
 * camera, switches the joystick on and lets the body settle. Tests then set the stick, which holds
 * its value until it is set again, step and read the companion's state. The free-look component is
 * off while the companion walks and on again once it stops.
 */
#include <cmath>
#include <memory>
#include <string>

#include "InteractionFixture.h"
#include "engine/anim/AnimatorController.h"
#include "module/interaction/CharacterMovementController.h"
#include "module/interaction/FreeLookInput.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using interaction_test::InteractionFixture;

// Ground whose top is y = 0 from x = -10 to the ledge at x = 3; the companion stands at the origin.
const char* kIsland = R"json({"scene": "MainScene", "objects": [
  {"name": "Ground", "position": [-3.5, -0.5, 0], "components": [{"type": "BoxCollider", "fields": {"size": [13, 1, 20]}}]},
  {"name": "BEXO_v4(Clone)", "position": [0, 0.1, 0],
   "components": [{"type": "CharacterController", "fields": {"center": [0, 1, 0]}}],
   "children": [
     {"name": "BEXO_Holder", "components": [{"type": "Animator"}]},
     {"name": "MainCamera", "position": [0, 2, -5]},
     {"name": "FreeLookCamera", "components": [{"type": "FreeLookInput"}]}]},
  {"name": "View", "position": [0, 2, -5]},
  {"name": "Panel", "components": [{"type": "CanvasGroup", "fields": {"alpha": 0}}]},
  {"name": "MainController", "components": [{"type": "CharacterMovementController", "fields": {
     "inputCanvas": "Panel", "Character": "BEXO_v4(Clone)", "thisBEXO": "BEXO_v4(Clone)"}}]}]})json";

class CharacterMovementControllerTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        std::string error;
        body = engine::AnimatorController::Parse(
            R"({"parameters": [{"name": "isWalking", "type": "bool"}],
                "layers": [{"states": [{"name": "Idle", "loop": true}]}]})",
            "BEXO_Body", error);
        ASSERT_TRUE(body) << error;
        Load(kIsland);
        animator()->controller = body.get();
        // Has to run before the camera is replaced below, since registering sets the camera to the
        // companion's own MainCamera.
        mover()->Registered();
        // A camera that does not turn with the companion, looking along +z.
        mover()->cameraTransform = Object("View")->transform();
        mover()->EnableJoystickInput();
        Step(30);  // settles on the ground
    }

    CharacterMovementController* mover() { return Get<CharacterMovementController>("MainController"); }
    engine::Animator* animator() { return Get<engine::Animator>("BEXO_v4(Clone)/BEXO_Holder"); }
    engine::Transform* companion() { return Object("BEXO_v4(Clone)")->transform(); }
    FreeLookInput* freeLook() { return Get<FreeLookInput>("BEXO_v4(Clone)/FreeLookCamera"); }
    bool walking() { return animator()->GetBool("isWalking"); }

    // The animator gets a bare pointer to this controller, so the fixture keeps it alive while a
    // test runs.
    std::unique_ptr<engine::AnimatorController> body;
};

TEST_F(CharacterMovementControllerTest, RegisteredTakesTheCompanionsAnimatorCameraAndFreeLookInput) {
    // The fixture left the camera pointing at View, so this second call has to bring MainCamera
    // back.
    mover()->Registered();
    EXPECT_EQ(mover()->thisCurrentAnimState.get(), animator());
    EXPECT_EQ(mover()->cameraTransform.get(), companion()->Find("MainCamera"));
    EXPECT_EQ(mover()->freeLookInput.get(), freeLook());
}

TEST_F(CharacterMovementControllerTest, StickWalksRelativeToTheCameraAtThreeUnitsPerSecond) {
    struct Case {
        const char* what;
        Vector2 stick;
        Vector3 heading;
    };
    // About 0.707, each part of a diagonal unit vector: (-0.5, -0.5) scaled to length 1 is (-h,
    // -h).
    const float h = std::sqrt(0.5f);
    // Only the stick's direction counts, not how far it is pushed: 0.01 to the right walks as fast
    // as 1.
    const Case cases[] = {
        {"fully right", {1, 0}, {1, 0, 0}},
        {"a tiny offset right", {0.01f, 0}, {1, 0, 0}},
        {"forward", {0, 1}, {0, 0, 1}},
        {"back and left", {-0.5f, -0.5f}, {-h, 0, -h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from x = -4 keeps each walk on the ground: 90 frames at three units per second
        // cover at most 4.5 units and end near x = 0.5, short of the ledge at 3.
        companion()->setPosition({-4, companion()->position().y, 0});
        companion()->setRotation(engine::Quaternion::Identity());
        input().SetJoystick(c.stick);
        Step(30);  // turned by now: 10 radians per second
        EXPECT_TRUE(walking());
        EXPECT_FALSE(freeLook()->enabled());
        EXPECT_TRUE(engine::Equals(companion()->forward(), c.heading, 1e-3f));

        // Measured after the turn is complete, so the next 60 frames, one second, cover 3 units
        // along the heading.
        const Vector3 before = companion()->position();
        Step(60);
        const Vector3 moved = companion()->position() - before;
        EXPECT_NEAR(moved.y, 0, 1e-4);
        EXPECT_TRUE(engine::Equals(moved, c.heading * 3.0f, 0.02f)) << moved.x << ", " << moved.z;

        input().SetJoystick({0, 0});
        Step();
        EXPECT_FALSE(walking());
        EXPECT_TRUE(freeLook()->enabled());
    }
}

TEST_F(CharacterMovementControllerTest, WalkingTowardsALedgeStopsWithinFiveFramesAndWalksAwayAgain) {
    input().SetJoystick({1, 0});
    int lostGroundFrame = -1, stopFrame = -1;
    // The limit of 300 frames ends the loop if the companion never stops; the two assertions after
    // it then report that.
    for (int frame = 0; frame < 300 && stopFrame < 0; ++frame) {
        // Ground counts as lost once the point one unit ahead of the companion passes the ledge at
        // x = 3, so from just beyond x = 2. The position is read before the step, which records
        // the first frame that starts past that point.
        if (lostGroundFrame < 0 && companion()->position().x + 1 > 3) lostGroundFrame = frame;
        Step();
        if (!walking()) stopFrame = frame;
    }
    ASSERT_GE(lostGroundFrame, 0);
    ASSERT_GE(stopFrame, lostGroundFrame);
    EXPECT_LT(stopFrame - lostGroundFrame, 5);
    EXPECT_TRUE(freeLook()->enabled());

    const Vector3 stopped = companion()->position();
    EXPECT_LT(stopped.x, 3);
    // The stick is still pushed to the right during this second, so the companion has to hold its
    // place against it.
    Step(60);
    EXPECT_TRUE(engine::Equals(companion()->position(), stopped, 1e-4f));  // no creeping, no falling

    // Turned round, the companion has ground ahead again, so the stop must not last. The 35 frames
    // below allow 1.75 units at full speed, and the check asks for 1, which leaves time for the
    // turn.
    input().SetJoystick({-1, 0});
    Step(5);
    EXPECT_TRUE(walking());
    Step(30);
    EXPECT_LT(companion()->position().x, stopped.x - 1);
}

TEST_F(CharacterMovementControllerTest, StandingKeepsTheVerticalSpeedAtMinusTwo) {
    const float y = companion()->position().y;
    for (int frame = 0; frame < 120; ++frame) {
        Step();
        // The speed stays at -2 instead of growing with gravity from frame to frame, and the
        // height check below shows that it does not push the body into the ground.
        ASSERT_FLOAT_EQ(mover()->velocity.y, -2);
    }
    EXPECT_NEAR(companion()->position().y, y, 1e-4);
    EXPECT_FALSE(walking());
}

TEST_F(CharacterMovementControllerTest, DisablingHidesThePanelAtOnceAndEnablingFadesItInOverHalfASecond) {
    auto* panel = Get<engine::CanvasGroup>("Panel");
    EXPECT_FLOAT_EQ(panel->alpha, 1);  // faded in during set-up

    mover()->DisableJoystickInput();
    EXPECT_FALSE(mover()->isJoyStick);
    EXPECT_FLOAT_EQ(panel->alpha, 0);

    mover()->EnableJoystickInput();
    // 15 frames are a quarter of a second, halfway through the fade; the 16 after them end just
    // past the half second.
    Step(15);
    EXPECT_GT(panel->alpha, 0);
    EXPECT_LT(panel->alpha, 1);
    Step(16);
    EXPECT_FLOAT_EQ(panel->alpha, 1);

    // Off, nothing moves and nothing falls.
    mover()->DisableJoystickInput();
    companion()->setPosition({0, 1, 0});
    input().SetJoystick({1, 0});
    Step(30);
    EXPECT_TRUE(engine::Equals(companion()->position(), Vector3{0, 1, 0}));
    EXPECT_FALSE(walking());
}

TEST_F(CharacterMovementControllerTest, WithoutTheCompanionsReferencesJoystickControlStaysOff) {
    // One lost reference is enough: the joystick is still switched on from the set-up, but without
    // a camera the stick moves nothing.
    mover()->cameraTransform.reset();
    const Vector3 start = companion()->position();
    input().SetJoystick({1, 0});
    Step(30);
    EXPECT_TRUE(engine::Equals(companion()->position(), start));
    EXPECT_FALSE(walking());
}

}  // namespace
