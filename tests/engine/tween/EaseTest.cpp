/*
 * Checks the easing function Evaluate in two ways: at chosen progress values against known
 * results, and at both ends of each curve in the enum range. Failures name the curve by its enum
 * number.
 */
#include "engine/tween/Ease.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct EasePoint {
    Ease ease;
    float t;
    float expected;
};

// Expected values worked out by hand from the standard curve definitions.
TEST(TweenEase, CurvesMatchTheStandardFormulas) {
    // InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125, and OutExpo at 0.5 is 1 - 2^-5 = 0.96875. The
    // Back and Elastic rows leave [0, 1] on purpose: the clamp applies to the progress passed in,
    // not to the result.
    const EasePoint points[] = {
        {Ease::Linear, 0.5f, 0.5f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InSine, 0.5f, 0.29289322f},
        {Ease::OutSine, 0.5f, 0.70710678f},
        {Ease::InOutSine, 0.25f, 0.14644661f},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InCirc, 0.5f, 0.13397460f},
        {Ease::OutCirc, 0.5f, 0.86602540f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, 0.25f, 0.1171875f},
        {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::InOutBack, 0.25f, -0.0996818f},
        {Ease::InOutBack, 0.5f, 0.5f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::InOutElastic, 0.25f, 0.0119694f},
        // Progress outside [0, 1] is clamped.
        {Ease::OutQuad, -1.0f, 0.0f},
        {Ease::InQuad, 2.0f, 1.0f},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "ease " << static_cast<int>(p.ease) << " at " << p.t);
        EXPECT_NEAR(Evaluate(p.ease, p.t), p.expected, 1e-5f);
    }
}

TEST(TweenEase, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The loop relies on the enumerators being contiguous, with Linear first and InOutBounce last.
    // A curve added after InOutBounce is not covered until this bound moves.
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
        SCOPED_TRACE(testing::Message() << "ease " << e);
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1.0f), 1.0f, 1e-6f);
    }
}

}  // namespace
}  // namespace engine
