/*
 * Checks what a VirtualCamera shows with no stages, with a Transposer that places it from Follow,
 * and with a Composer that turns it towards LookAt. Most tests add a stage, step the world once so
 * the camera goes live and lands without damping, then move the target and step again to see how
 * it catches up. Results are read from the real camera, which the Rig's brain cuts to the live
 * one. The last test sets the same fields through scene data and checks that a copy keeps them.
 */
#include "engine/rig/VirtualCamera.h"

#include <gtest/gtest.h>

#include <string>

#include "RigTestSupport.h"
#include "engine/data/SceneData.h"

namespace engine {
namespace {

// Adds a body stage but no aim, so the camera's position follows the target while its rotation
// stays its own. The world owns the returned camera.
VirtualCamera* MakeFollower(Rig& rig, Transform* target, const Vector3& offset, float damping) {
    VirtualCamera* vcam = rig.MakeCamera("Follower", {0, 0, 0});
    vcam->Follow = target;
    Transposer* body = vcam->AddStage<Transposer>();
    body->m_FollowOffset = offset;
    body->m_XDamping = body->m_YDamping = body->m_ZDamping = damping;
    return vcam;
}

TEST(VirtualCamera, WithoutStagesItShowsItsOwnPlacementAndHasNoStageToGive) {
    Rig rig;
    VirtualCamera* vcam = rig.MakeCamera("Still", {1, 2, 3}, 10, {10, 20, 0});
    // Follow has no effect by itself; it takes a body stage to act on it.
    vcam->Follow = rig.MakeTarget("Ignored", {50, 0, 0});
    EXPECT_EQ(vcam->GetStage<Transposer>(), nullptr);
    EXPECT_EQ(vcam->GetStage<Composer>(), nullptr);
    rig.world.Step(0.1);
    EXPECT_TRUE(Equals(rig.shown()->position(), {1, 2, 3}, 1e-5f));
    EXPECT_LT(Quaternion::Angle(rig.shown()->rotation(), Quaternion::Euler(10, 20, 0)), 0.01f);
    Transposer* added = vcam->AddStage<Transposer>();
    EXPECT_EQ(vcam->GetStage<Transposer>(), added);
}

// Target at (1, 2, 3) turned by Euler (30, 90, 45); offset (0, 1, -4).
TEST(VirtualCamera, TransposerKeepsTheFollowOffsetInTheBindingSpace) {
    struct Case {
        BindingMode mode;
        Vector3 expected;
    };
    // World space adds the offset as it is. Heading only turns it by 90°, so -4 along Z becomes -4
    // along X: (1 - 4, 2 + 1, 3). No roll applies the 30° pitch first, which makes the offset (0,
    // 2.866, -2.9641), and the 90° turn then gives (-2.9641, 2.866, 0). The full lock rolls the
    // offset by 45° before both, which is what moves z off 3.
    const Case cases[] = {
        {BindingMode::WorldSpace, {1, 3, -1}},
        {BindingMode::LockToTargetWithWorldUp, {-3, 3, 3}},  // heading only
        {BindingMode::LockToTargetNoRoll, {-1.9641f, 4.8660f, 3}},
        {BindingMode::LockToTarget, {-2.1106f, 4.6124f, 3.7071f}},
    };
    for (const Case& c : cases) {
        Rig rig;
        Transform* target = rig.MakeTarget("Target", {1, 2, 3}, {30, 90, 45});
        VirtualCamera* vcam = MakeFollower(rig, target, {0, 1, -4}, 0);
        vcam->GetStage<Transposer>()->m_BindingMode = c.mode;
        rig.world.Step(0.1);
        EXPECT_TRUE(Equals(rig.shown()->position(), c.expected, 1e-3f))
            << "mode " << static_cast<int>(c.mode);
        EXPECT_TRUE(Equals(vcam->transform()->position(), c.expected, 1e-3f));  // the camera object moves too

        target->setPosition({11, 2, 3});  // rigid: keeps up at once
        rig.world.Step(0.1);
        EXPECT_TRUE(Equals(rig.shown()->position(), c.expected + Vector3{10, 0, 0}, 1e-3f));
    }
}

// The gap left after time t is 0.01 to the power t / damping. Of 10 units, half the damping time
// leaves a tenth, 1, and the whole of it a hundredth, 0.1.
TEST(VirtualCamera, DampedTransposerLandsAtOnceWhenGoingLiveThenCoversNinetyNinePercentInTheDampingTime) {
    Rig rig;
    Transform* target = rig.MakeTarget("Target", {0, 0, 0});
    MakeFollower(rig, target, {0, 0, -4}, 1.0f);
    rig.world.Step(0.1);
    EXPECT_TRUE(Equals(rig.shown()->position(), {0, 0, -4}, 1e-5f));

    target->setPosition({10, 0, 0});
    rig.world.StepFrames(5, 0.1);
    EXPECT_NEAR(10 - rig.shown()->position().x, 1.0f, 1e-3f);  // half the time: a tenth left
    rig.world.StepFrames(5, 0.1);
    EXPECT_NEAR(10 - rig.shown()->position().x, 0.1f, 1e-3f);

    // Going live again after a spell off screen lands at once too, not from where it was left.
    VirtualCamera* other = rig.MakeCamera("Other", {0, 0, 0}, 20);
    rig.world.Step(0.1);
    target->setPosition({-30, 0, 0});
    // The follower's priority of 10 wins again. Had it gone on damping from x near 10, one 0.1 s
    // frame would still leave about 63% of the 40 unit gap, some 25 units short.
    other->Priority = 0;
    rig.world.Step(0.1);
    EXPECT_TRUE(Equals(rig.shown()->position(), {-30, 0, -4}, 1e-4f));
}

// Camera at (0, 1, -5); target at (2, 1, 0) turned 90° about Y, tracked offset (0, 0, 1) in its own axes,
// so the aim point is (3, 1, 0).
TEST(VirtualCamera, ComposerPutsTheTrackedPointAtTheChosenScreenPosition) {
    struct Case {
        float screenX, screenY;
        Vector3 expectedPixel;
    };
    // Screen positions are fractions of the 1000 × 2000 screen, counted the same way as
    // WorldToScreenPoint's pixels: 0.25 × 1000 = 250 and 0.3 × 2000 = 600.
    const Case cases[] = {
        {0.5f, 0.5f, {500, 1000, 0}}, {0.75f, 0.5f, {750, 1000, 0}}, {0.25f, 0.3f, {250, 600, 0}}};
    for (const Case& c : cases) {
        Rig rig;
        VirtualCamera* vcam = rig.MakeCamera("Aimer", {0, 1, -5});
        vcam->m_Lens.FieldOfView = 50;
        vcam->LookAt = rig.MakeTarget("Target", {2, 1, 0}, {0, 90, 0});
        Composer* aim = vcam->AddStage<Composer>();
        aim->m_TrackedObjectOffset = {0, 0, 1};
        aim->m_ScreenX = c.screenX;
        aim->m_ScreenY = c.screenY;
        rig.world.Step(0.1);
        const Vector3 aimPoint{3, 1, 0};
        Vector3 pixel = rig.camera->WorldToScreenPoint(aimPoint);
        pixel.z = 0;
        EXPECT_TRUE(Equals(pixel, c.expectedPixel, 0.5f)) << c.screenX << ", " << c.screenY;
        if (c.screenX == 0.5f && c.screenY == 0.5f) {
            // With the point centred, forward runs straight from the camera to it: (3, 1, 0) - (0,
            // 1, -5). Off centre the two directions differ, so this check applies to the middle
            // case alone.
            EXPECT_TRUE(Equals(rig.shown()->forward(), Vector3{3, 0, 5}.Normalized(), 1e-5f));
            EXPECT_NEAR(rig.shown()->up().x, 0, 1e-5f);  // no roll
        }
    }
}

TEST(VirtualCamera, DampedComposerTurnsTowardsAMovedTargetOverItsDampingTime) {
    Rig rig;
    VirtualCamera* vcam = rig.MakeCamera("Aimer", {0, 0, 0});
    Transform* target = rig.MakeTarget("Target", {0, 0, 10});
    vcam->LookAt = target;
    Composer* aim = vcam->AddStage<Composer>();
    aim->m_HorizontalDamping = aim->m_VerticalDamping = 0.5f;
    rig.world.Step(0.1);
    EXPECT_TRUE(Equals(rig.shown()->forward(), {0, 0, 1}, 1e-5f));

    target->setPosition({10, 0, 0});  // 90° to the right
    // Five frames are the whole 0.5 s damping time, so 1% of the 90° turn is left: 0.9°.
    rig.world.StepFrames(5, 0.1);
    EXPECT_NEAR(Vector3::Angle(rig.shown()->forward(), {1, 0, 0}), 0.9f, 0.01f);
}

TEST(VirtualCamera, RecordSettingsAreFieldsForSceneDataAndCopies) {
    const char* kTemplate = R"({"template": {"name": "Rig", "children": [
        {"name": "Head", "position": [0, 1.5, 0]},
        {"name": "Cam", "components": [{"type": "VirtualCamera", "fields": {
            "Priority": 3, "Follow": "Rig/Head", "m_Lens.FieldOfView": 33, "bodyStage": 1,
            "transposer.m_BindingMode": 4, "transposer.m_FollowOffset": [0, 0, -2], "transposer.m_ZDamping": 0}}]},
        {"name": "Orbit", "components": [{"type": "FreeLookCamera", "fields": {
            "m_XAxis.m_MaxSpeed": 150, "m_YAxis.m_InvertInput": true, "m_Orbits[2].m_Radius": 7}}]},
        {"name": "View", "components": [{"type": "Camera"}, {"type": "CameraBrain", "fields": {
            "m_DefaultBlend.m_Style": 2, "m_DefaultBlend.m_Time": 0.5}}]}
    ]}})";
    Rig rig;
    rig.brain->gameObject()->SetActive(false);  // the template brings its own
    std::string error;
    auto doc = SceneDocument::Parse(kTemplate, "Rig.json", error);
    ASSERT_TRUE(doc) << error;
    GameObject* root = doc->Instantiate(rig.world, nullptr).at(0);
    GameObject* copy = rig.world.Instantiate(*root);
    for (GameObject* go : {root, copy}) {
        auto* vcam = go->transform()->Find("Cam")->gameObject()->GetComponent<VirtualCamera>();
        ASSERT_NE(vcam, nullptr);
        EXPECT_EQ(vcam->Priority, 3);
        // In the copy, Follow must point at the copy's own Head, not at the one in the original it
        // was made from.
        EXPECT_EQ(vcam->Follow.get(), go->transform()->Find("Head"));
        EXPECT_FLOAT_EQ(vcam->m_Lens.FieldOfView, 33);
        ASSERT_NE(vcam->GetStage<Transposer>(), nullptr);
        EXPECT_EQ(vcam->GetStage<Transposer>()->m_BindingMode, BindingMode::WorldSpace);
        EXPECT_TRUE(Equals(vcam->GetStage<Transposer>()->m_FollowOffset, {0, 0, -2}));
        auto* orbit = go->transform()->Find("Orbit")->gameObject()->GetComponent<FreeLookCamera>();
        EXPECT_FLOAT_EQ(orbit->m_XAxis.m_MaxSpeed, 150);
        EXPECT_TRUE(orbit->m_YAxis.m_InvertInput);
        EXPECT_FLOAT_EQ(orbit->m_Orbits[2].m_Radius, 7);
        EXPECT_FLOAT_EQ(orbit->m_Orbits[1].m_Radius, 3);  // untouched default
        auto* brain = go->transform()->Find("View")->gameObject()->GetComponent<CameraBrain>();
        EXPECT_EQ(brain->m_DefaultBlend.m_Style, BlendDefinition::Style::Linear);
        EXPECT_FLOAT_EQ(brain->m_DefaultBlend.m_Time, 0.5f);
    }
    // Switching off the copy and the Orbit camera leaves Cam as the one virtual camera the
    // original's brain can choose, whatever the priorities.
    copy->SetActive(false);
    root->transform()->Find("Orbit")->gameObject()->SetActive(false);
    rig.world.Step(0.1);
    // Head's (0, 1.5, 0) plus the world space offset (0, 0, -2). One step gets there despite the
    // half-second blend, because a brain cuts to its first camera.
    EXPECT_TRUE(Equals(root->transform()->Find("View")->position(), {0, 1.5f, -2}, 1e-5f));
    EXPECT_FLOAT_EQ(root->transform()->Find("View")->gameObject()->GetComponent<Camera>()->fieldOfView, 33);
}

}  // namespace
}  // namespace engine
