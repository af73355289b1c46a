/*
 * Checks how a CameraBrain picks among virtual cameras and passes the winner's placement and lens
 * to the real camera, by a cut or through a blend. The tests build a Rig, change priorities or
 * activity, step the world so the brain can act on it, then read its choice and the shown
 * transform. The Rig cuts by default, so blend tests set m_DefaultBlend before their first step.
 * The frame that starts a blend has weight 0, which puts the frame counts one above the blend
 * time.
 */
#include "engine/rig/CameraBrain.h"

#include <gtest/gtest.h>

#include <vector>

#include "RigTestSupport.h"

namespace engine {
namespace {

TEST(CameraBrain, HighestPriorityIsLiveAndPriorityChangesSwitchIt) {
    Rig rig;
    VirtualCamera* a = rig.MakeCamera("A", {0, 0, 0}, 10);
    VirtualCamera* b = rig.MakeCamera("B", {5, 0, 0}, 20);
    b->m_Lens = {55, 0.5f, 300};
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), b);
    EXPECT_TRUE(Equals(rig.shown()->position(), {5, 0, 0}));
    EXPECT_FLOAT_EQ(rig.camera->fieldOfView, 55);
    EXPECT_FLOAT_EQ(rig.camera->nearClipPlane, 0.5f);
    EXPECT_FLOAT_EQ(rig.camera->farClipPlane, 300);

    a->Priority = 30;
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), a);
    EXPECT_TRUE(Equals(rig.shown()->position(), {0, 0, 0}));

    a->gameObject()->SetActive(false);  // inactive cameras do not count, whatever their priority
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), b);
    b->setEnabled(false);
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), nullptr);
}

TEST(CameraBrain, EqualPrioritiesGoToTheCameraEnabledLast) {
    Rig rig;
    VirtualCamera* a = rig.MakeCamera("A", {0, 0, 0}, 1);
    VirtualCamera* b = rig.MakeCamera("B", {5, 0, 0}, 1);
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), b);
    // Off and on again with no step in between is enough to make A the one enabled last.
    a->gameObject()->SetActive(false);
    a->gameObject()->SetActive(true);
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), a);
    b->setEnabled(false);
    b->setEnabled(true);
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), b);

    // Enabled A, B, C in that order: whichever leaves, the latest of those left wins.
    VirtualCamera* c = rig.MakeCamera("C", {9, 0, 0}, 1);
    struct Step {
        VirtualCamera* toggled;
        bool enabled;
        VirtualCamera* live;
    };
    // Each step builds on the state left by the one before. Switching A off and on makes the order
    // B, C, A, so taking out C leaves A live, and taking out A then falls back to B.
    for (const Step& s : {Step{a, false, c}, Step{a, true, a}, Step{c, false, a}, Step{a, false, b},
                          Step{c, true, c}, Step{b, false, c}, Step{c, false, nullptr}}) {
        s.toggled->setEnabled(s.enabled);
        rig.world.Step(0.1);
        EXPECT_EQ(rig.brain->ActiveVirtualCamera(), s.live) << s.toggled->gameObject()->name() << s.enabled;
    }
}

// Camera A at the origin looking along +Z with a 40° lens; B at x = 10 turned 90° with 60°.
TEST(CameraBrain, BlendFollowsTheDefaultBlendCurveInPositionRotationAndLens) {
    struct Case {
        BlendDefinition blend;
        std::vector<float> weights;  // after 0, 2, 4, 6, 8 frames of 0.25 s
    };
    // Weights are B's share of the picture. Two frames of 0.25 s in a 2 s blend are t = 0.25: the
    // ease gives 3t² - 2t³ = 0.1875 - 0.03125 = 0.15625, linear gives 0.25. A Cut ignores its
    // time, and an ease over 0 s acts as a cut.
    const Case cases[] = {
        {{BlendDefinition::Style::EaseInOut, 2}, {0, 0.15625f, 0.5f, 0.84375f, 1}},
        {{BlendDefinition::Style::Linear, 2}, {0, 0.25f, 0.5f, 0.75f, 1}},
        {{BlendDefinition::Style::Cut, 2}, {1, 1, 1, 1, 1}},
        {{BlendDefinition::Style::EaseInOut, 0}, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Rig rig;  // each case starts from nothing: no camera has been shown yet
        rig.brain->m_DefaultBlend = c.blend;
        VirtualCamera* a = rig.MakeCamera("A", {0, 0, 0}, 10);
        VirtualCamera* b = rig.MakeCamera("B", {10, 0, 0}, 0, {0, 90, 0});
        a->m_Lens.FieldOfView = 40;
        b->m_Lens.FieldOfView = 60;
        // A must be on screen before B outranks it; otherwise B would be the first camera and be
        // cut to, not blended.
        rig.world.Step(0.25);
        ASSERT_EQ(rig.brain->ActiveVirtualCamera(), a);  // the first camera is cut to

        b->Priority = 20;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            // The frame that notices the new priority shows weight 0, so it is stepped alone; each
            // later pair of frames adds 0.5 s.
            rig.world.StepFrames(i == 0 ? 1 : 2, 0.25);
            const float w = c.weights[i];
            SCOPED_TRACE(testing::Message()
                         << "style " << static_cast<int>(c.blend.m_Style) << " step " << i);
            EXPECT_EQ(rig.brain->ActiveVirtualCamera(), b);
            EXPECT_EQ(rig.brain->IsBlending(), w < 1);
            EXPECT_NEAR(rig.shown()->position().x, 10 * w, 1e-4f);
            EXPECT_NEAR(Quaternion::Angle(rig.shown()->rotation(), Quaternion::Identity()), 90 * w, 0.05f);
            EXPECT_NEAR(rig.camera->fieldOfView, 40 + 20 * w, 1e-4f);
        }
    }
}

// Both cases end at weight 0.5. While A is active its new place counts: 0.5 × -10 + 0.5 × 10 = 0.
// Once it is gone the blend holds the place last shown, x = 0, which gives 5.
TEST(CameraBrain, OutgoingCameraIsBlendedFromLiveWhileActiveAndFromItsLastPlaceWhenGone) {
    struct Case {
        bool deactivateOutgoing;
        float expectedMidX;  // halfway through a linear blend to x = 10, after A moved to x = -10
    };
    for (const Case c : {Case{false, 0.0f}, Case{true, 5.0f}}) {
        Rig rig;
        rig.brain->m_DefaultBlend = {BlendDefinition::Style::Linear, 1};
        VirtualCamera* a = rig.MakeCamera("A", {0, 0, 0}, 10);
        VirtualCamera* b = rig.MakeCamera("B", {10, 0, 0}, 0);
        rig.world.Step(0.25);
        b->Priority = 20;
        // A goes before the step that starts the blend, so the brain has to have kept A's last
        // shown state by then.
        if (c.deactivateOutgoing) a->gameObject()->SetActive(false);
        rig.world.Step(0.25);
        a->transform()->setPosition({-10, 0, 0});
        rig.world.StepFrames(2, 0.25);
        EXPECT_TRUE(rig.brain->IsBlending());
        EXPECT_NEAR(rig.shown()->position().x, c.expectedMidX, 1e-4f)
            << "deactivated " << c.deactivateOutgoing;
    }
}

// C shares x = 5 with the interrupted mix, so x must stay put while y climbs 0, 4, 8. A blend that
// started from B instead would show x = 7.5 halfway.
TEST(CameraBrain, ChangeDuringABlendBlendsOnFromTheMixOnScreen) {
    Rig rig;
    rig.brain->m_DefaultBlend = {BlendDefinition::Style::Linear, 1};
    rig.MakeCamera("A", {0, 0, 0}, 10);
    VirtualCamera* b = rig.MakeCamera("B", {10, 0, 0}, 0);
    VirtualCamera* c = rig.MakeCamera("C", {5, 8, 0}, 0);
    rig.world.Step(0.25);
    b->Priority = 20;
    rig.world.StepFrames(3, 0.25);  // halfway: x = 5
    ASSERT_NEAR(rig.shown()->position().x, 5, 1e-4f);
    c->Priority = 30;
    rig.world.Step(0.25);  // the new blend starts where the picture was
    EXPECT_TRUE(Equals(rig.shown()->position(), {5, 0, 0}, 1e-4f));
    rig.world.StepFrames(2, 0.25);
    EXPECT_TRUE(Equals(rig.shown()->position(), {5, 4, 0}, 1e-4f));
    rig.world.StepFrames(2, 0.25);
    EXPECT_FALSE(rig.brain->IsBlending());
    EXPECT_TRUE(Equals(rig.shown()->position(), {5, 8, 0}, 1e-4f));
}

TEST(CameraBrain, WithoutALiveCameraTheCameraIsLeftToOthers) {
    Rig rig;
    rig.shown()->setPosition({1, 2, 3});
    rig.camera->fieldOfView = 45;
    rig.world.Step(0.1);
    EXPECT_TRUE(Equals(rig.shown()->position(), {1, 2, 3}));
    EXPECT_FLOAT_EQ(rig.camera->fieldOfView, 45);

    VirtualCamera* a = rig.MakeCamera("A", {0, 5, 0});
    rig.world.Step(0.1);
    EXPECT_TRUE(Equals(rig.shown()->position(), {0, 5, 0}));
    a->gameObject()->SetActive(false);
    // The brain takes in the loss of A during this step, so the values written next meet a brain
    // that already has nothing live.
    rig.world.Step(0.1);
    rig.camera->fieldOfView = 30;  // a tween of the camera's own lens, say
    rig.shown()->setPosition({7, 7, 7});
    rig.world.Step(0.1);
    EXPECT_EQ(rig.brain->ActiveVirtualCamera(), nullptr);
    EXPECT_FLOAT_EQ(rig.camera->fieldOfView, 30);
    EXPECT_TRUE(Equals(rig.shown()->position(), {7, 7, 7}));
}

}  // namespace
}  // namespace engine
