/*
 * Pins down the numeric behaviour of the engine's math types by comparing results with values
 * worked out by hand or rebuilt from simpler operations. The predicates at the top compare within
 * a tolerance and print the values that differ, and many tests run a local table of cases through
 * one loop, labelled by name or input. The expectations share conventions: a left-handed basis,
 * angles in degrees, column-major matrices, and fixed results for degenerate input such as zero
 * vectors or singular matrices. Tests share no state, but the damping tests pass a velocity by
 * reference from call to call, so the order of calls within them matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
namespace {

// Returns an AssertionResult rather than a bool so that a failed EXPECT_TRUE prints both values.
// The first argument's type picks the overload, which lets callers write the expected value as a
// braced list. Callers widen tol where rounding builds up over several operations.
testing::AssertionResult Near(const Vector2& a, const Vector2& b, float tol = 1e-5f) {
    if (Equals(a, b, tol)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

// The default tolerance is absolute, so it suits components around 1; tests on larger or
// accumulated values pass their own.
testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
    if (Equals(a, b, tol)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// Alpha is printed with the other channels, since several colour tests differ from a plain RGB
// result in alpha alone.
testing::AssertionResult Near(const Color& a, const Color& b, float tol = 1e-5f) {
    if (Equals(a, b, tol)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs ("
                                       << b.r << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

// Same rotation (q and -q both count). Measured in double on normalised copies, so the tolerance is not
// swamped by float rounding near a dot of 1.
testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, double toleranceDeg = 0.01) {
    const double qa[4] = {a.x, a.y, a.z, a.w};
    const double qb[4] = {b.x, b.y, b.z, b.w};
    double na = 0, nb = 0;
    for (int i = 0; i < 4; ++i) {
        na += qa[i] * qa[i];
        nb += qb[i] * qb[i];
    }
    // A zero quaternion would divide 0 by 0 here. The resulting NaN fails the final angle <=
    // toleranceDeg test, so it is reported as a mismatch.
    na = std::sqrt(na);
    nb = std::sqrt(nb);
    // For unit quaternions an angle t apart in 4D, |u - v| is 2 sin(t/2) and |u + v| is 2
    // cos(t/2). Their arctangent gives t/2 without the loss of precision acos has near 1.
    double diff = 0, sum = 0;
    for (int i = 0; i < 4; ++i) {
        const double u = qa[i] / na, v = qb[i] / nb;
        diff += (u - v) * (u - v);
        sum += (u + v) * (u + v);
    }
    diff = std::sqrt(diff);
    sum = std::sqrt(sum);
    // Taking the smaller length over the larger picks the nearer of q and -q. The rotation angle
    // is 2t, hence the factor 4 on t/2. Identity against a 90 degree yaw gives lengths 0.765 and
    // 1.848, an arctangent of 22.5 degrees, and so 90.
    const double angle =
        4.0 * std::atan2(std::min(diff, sum), std::max(diff, sum)) * 180.0 / 3.14159265358979;
    if (angle <= toleranceDeg) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "rotations differ by " << angle << " degrees: (" << a.x << ", " << a.y << ", " << a.z << ", "
           << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// Stops at the first element out of tolerance. The reported index counts down the columns, so
// element 12 is row 0 of the last column.
testing::AssertionResult NearIdentity(const Matrix4x4& m, float tol = 1e-5f) {
    const Matrix4x4 id = Matrix4x4::Identity();
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(m.m[i] - id.m[i]) > tol)
            return testing::AssertionFailure() << "element " << i << " is " << m.m[i];
    }
    return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------------------
TEST(Mathf, ApproximatelyIsRelativeWithAFloorOfEightSmallestFloats) {
    struct Case {
        float a, b;
        bool expected;
    };
    // The slack grows with the operands: a gap of 0.0005 passes at 1000, while 0.00001 fails at 1.
    // Next to zero the relative part vanishes and the floor of eight smallest floats, about
    // 1.12e-44, decides, so 1e-44 passes and 1e-43 fails.
    const Case cases[] = {
        {1.0f, 1.0f + 1e-7f, true}, {1.0f, 1.00001f, false}, {1000.0f, 1000.0005f, true},
        {1000.0f, 1000.01f, false}, {0.0f, 1e-44f, true},    {0.0f, 1e-43f, false},
        {0.0f, 1e-7f, false},       {-5.0f, -5.0f, true},    {-1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must not change the answer, which would happen if the slack were
        // taken from one operand alone.
        EXPECT_EQ(Mathf::Approximately(c.b, c.a), c.expected) << "symmetric " << c.a << " vs " << c.b;
    }
    EXPECT_FLOAT_EQ(Mathf::Epsilon, 1.401298e-45f);
    // Needed beside the line above: EXPECT_FLOAT_EQ accepts values up to four floats apart, and
    // zero is just one step below the smallest positive float, so an Epsilon flushed to zero would
    // pass there.
    EXPECT_GT(Mathf::Epsilon, 0.0f);
}

// The functions under test run while the table is being built; the loop at the end compares stored
// results. A crash inside a helper would therefore appear before any case name is printed.
TEST(Mathf, ScalarHelpersFollowTheEngineConventions) {
    struct Case {
        std::string name;
        float actual, expected;
    };
    // Wrapping cases worked through: Repeat(-1, 3) adds one period to give 2, and PingPong(4, 3)
    // has turned back 1 from the top, giving 2. DeltaAngle(10, 350) is 340 less a full turn, -20,
    // and an exact half turn stays +180. LerpAngle(350, 10, 0.5) adds half of +20 and is not
    // wrapped, so it gives 360 rather than 0. SmoothStep at 0.25 is 0.0625 * 2.5 = 0.15625 of the
    // range.
    const std::vector<Case> cases = {
        {"Clamp below", Mathf::Clamp(-2.0f, 0.0f, 1.0f), 0.0f},
        {"Clamp above", Mathf::Clamp(5.0f, 0.0f, 3.0f), 3.0f},
        {"Clamp01", Mathf::Clamp01(0.25f), 0.25f},
        {"Lerp clamps t", Mathf::Lerp(0.0f, 10.0f, 1.5f), 10.0f},
        {"Lerp clamps negative t", Mathf::Lerp(0.0f, 10.0f, -1.0f), 0.0f},
        {"LerpUnclamped extrapolates", Mathf::LerpUnclamped(0.0f, 10.0f, 1.5f), 15.0f},
        {"InverseLerp", Mathf::InverseLerp(10.0f, 20.0f, 12.5f), 0.25f},
        {"InverseLerp clamps", Mathf::InverseLerp(10.0f, 20.0f, 30.0f), 1.0f},
        {"InverseLerp of equal ends", Mathf::InverseLerp(5.0f, 5.0f, 7.0f), 0.0f},
        {"MoveTowards steps", Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f},
        {"MoveTowards steps down", Mathf::MoveTowards(0.0f, -10.0f, 3.0f), -3.0f},
        {"MoveTowards does not overshoot", Mathf::MoveTowards(9.0f, 10.0f, 3.0f), 10.0f},
        {"Repeat negative", Mathf::Repeat(-1.0f, 3.0f), 2.0f},
        {"Repeat above", Mathf::Repeat(7.0f, 3.0f), 1.0f},
        {"PingPong rising", Mathf::PingPong(1.5f, 3.0f), 1.5f},
        {"PingPong falling", Mathf::PingPong(4.0f, 3.0f), 2.0f},
        {"DeltaAngle wraps", Mathf::DeltaAngle(1080.0f, 90.0f), 90.0f},
        {"DeltaAngle short way", Mathf::DeltaAngle(10.0f, 350.0f), -20.0f},
        {"DeltaAngle half turn", Mathf::DeltaAngle(0.0f, 180.0f), 180.0f},
        {"LerpAngle across 0", Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f},
        {"MoveTowardsAngle across 0", Mathf::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f},
        {"MoveTowardsAngle arrives", Mathf::MoveTowardsAngle(350.0f, 10.0f, 50.0f), 10.0f},
        {"Sign of 0", Mathf::Sign(0.0f), 1.0f},
        {"Sign of negative", Mathf::Sign(-2.0f), -1.0f},
        {"SmoothStep midpoint", Mathf::SmoothStep(0.0f, 10.0f, 0.5f), 5.0f},
        {"SmoothStep quarter", Mathf::SmoothStep(0.0f, 10.0f, 0.25f), 1.5625f},
        {"SmoothStep clamps", Mathf::SmoothStep(2.0f, 4.0f, 3.0f), 4.0f},
        {"Rad2Deg", Mathf::PI * Mathf::Rad2Deg, 180.0f},
        {"Deg2Rad", 90.0f * Mathf::Deg2Rad, Mathf::PI / 2.0f},
    };
    // Floats from 128 up are more than 1e-5 apart, so the entries expecting 180, 355 and 360 have
    // to match exactly.
    for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-5f) << c.name;
}

TEST(Mathf, RoundingSendsHalvesToTheEvenNeighbourAndNeverOverflows) {
    struct Case {
        float input;
        float round;
        int roundToInt, floorToInt, ceilToInt;
    };
    // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. 0.49999997 is the float just
    // under one half; adding 0.5 to it in float rounds up to 1, so rounding by floor(x + 0.5)
    // would fail this row. The expected -0.0 also matches +0, because == ignores the sign of zero.
    const Case cases[] = {
        {2.5f, 2.0f, 2, 2, 3}, {3.5f, 4.0f, 4, 3, 4},    {-2.5f, -2.0f, -2, -3, -2},
        {0.5f, 0.0f, 0, 0, 1}, {1.5f, 2.0f, 2, 1, 2},    {2.4f, 2.0f, 2, 2, 3},
        {2.6f, 3.0f, 3, 2, 3}, {-0.5f, -0.0f, 0, -1, 0}, {0.49999997f, 0.0f, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Round(c.input), c.round) << c.input;
        EXPECT_EQ(Mathf::RoundToInt(c.input), c.roundToInt) << c.input;
        EXPECT_EQ(Mathf::FloorToInt(c.input), c.floorToInt) << c.input;
        EXPECT_EQ(Mathf::CeilToInt(c.input), c.ceilToInt) << c.input;
    }
    // Converting NaN or an out-of-range float to int is undefined in C++, so these results have to
    // be chosen before the cast: NaN becomes 0 and large values stop at the int limits.
    EXPECT_EQ(Mathf::FloorToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Mathf::RoundToInt(1e20f), INT32_MAX);
    EXPECT_EQ(Mathf::CeilToInt(-Mathf::Infinity), INT32_MIN);
}

TEST(Mathf, SmoothDampApproachesWithoutOvershootAndHonoursMaxSpeed) {
    // One step worked by hand: change clamped to maxSpeed * smoothTime = 1, omega 2, x = 0.2.
    float velocity = 0.0f;
    // The target is pulled in to 1, so the offset is -1. The trial step is (0 + 2 * -1) * 0.1 =
    // -0.2, which gives a position of 1 + (-1 - 0.2) * exp and a velocity of (0 + 2 * 0.2) * exp.
    // With exp about 0.819 that is roughly 0.017 and 0.328.
    const float first = Mathf::SmoothDamp(0.0f, 100.0f, velocity, 1.0f, 1.0f, 0.1f);
    const float exp = 1.0f / (1.0f + 0.2f + 0.48f * 0.04f + 0.235f * 0.008f);
    EXPECT_NEAR(first, 1.0f - 1.2f * exp, 1e-5f);
    EXPECT_NEAR(velocity, 0.4f * exp, 1e-5f);

    float value = 0.0f;
    velocity = 0.0f;
    float previous = value;
    // The velocity left by one frame feeds the next. Five simulated seconds are nearly 17
    // smoothing times, ample for the remaining gap to drop below 1e-3. The asserts stop at the
    // first frame that moves backwards or passes 10.
    for (int frame = 0; frame < 300; ++frame) {
        value = Mathf::SmoothDamp(value, 10.0f, velocity, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
        ASSERT_GE(value, previous) << "frame " << frame;
        ASSERT_LE(value, 10.0f) << "frame " << frame;
        previous = value;
    }
    EXPECT_NEAR(value, 10.0f, 1e-3f);

    value = 0.0f;
    // Cleared so that speed left from the previous run does not carry into the speed limit check.
    velocity = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        const float before = value;
        value = Mathf::SmoothDamp(value, 1000.0f, velocity, 0.5f, 2.0f, 0.1f);
        // A speed of 2 over 0.1 seconds allows 0.2 per frame; the extra 1e-4 covers float rounding
        // as the value grows.
        ASSERT_LE(value - before, 2.0f * 0.1f + 1e-4f) << "frame " << frame;
    }

    // A fast incoming velocity stops at the target instead of passing it.
    velocity = 1000.0f;
    // Without the overshoot check the damping formula would land near 53: the trial step is (1000
    // - 66.7) * 0.1 = 93.3, far more than the 10 that remain. The exact comparisons require the
    // target itself and a velocity of exactly zero.
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, velocity, 0.3f, Mathf::Infinity, 0.1f), 10.0f);
    EXPECT_EQ(velocity, 0.0f);

    // A zero step at the target must not turn the velocity into NaN.
    velocity = 0.0f;
    // Recomputing the velocity as distance over time on arrival would be 0 / 0 here.
    EXPECT_EQ(Mathf::SmoothDamp(5.0f, 5.0f, velocity, 0.3f, Mathf::Infinity, 0.0f), 5.0f);
    EXPECT_EQ(velocity, 0.0f);

    // The angle variant takes the short way round.
    float angleVelocity = 0.0f;
    const float angle = Mathf::SmoothDampAngle(350.0f, 10.0f, angleVelocity, 0.1f, Mathf::Infinity, 0.05f);
    // From 350 to 10 the short way is +20, so the angle has to rise and its velocity be positive.
    // Damping the raw numbers would head down towards 10 instead.
    EXPECT_GT(angle, 350.0f);
    EXPECT_GT(angleVelocity, 0.0f);
}

TEST(Mathf, GammaCurveIsSrgbAndRoundTrips) {
    struct Case {
        float linear, gamma;
    };
    // Three pieces of the curve are covered. Near black it is a straight line, 0.001 * 12.92 =
    // 0.01292; up to 1 it is the sRGB power curve. Above 1 a plain power of 1/2.2 takes over: 2
    // gives 1.37035, where the sRGB formula would give about 1.35326.
    const Case cases[] = {
        {0.0f, 0.0f},       {0.001f, 0.01292f}, {0.2140411f, 0.5f},
        {0.5f, 0.7353569f}, {1.0f, 1.0f},       {2.0f, 1.3703509f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Mathf::LinearToGammaSpace(c.linear), c.gamma, 1e-5f) << c.linear;
        EXPECT_NEAR(Mathf::GammaToLinearSpace(c.gamma), c.linear, 1e-5f) << c.gamma;
    }
    // Repeatedly adding 0.05 gathers rounding error, so the last pass may not hit 1 exactly; the
    // table covers both end points.
    for (float v = 0.0f; v <= 1.0f; v += 0.05f) {
        EXPECT_NEAR(Mathf::GammaToLinearSpace(Mathf::LinearToGammaSpace(v)), v, 1e-5f) << v;
    }
}

// ---------------------------------------------------------------------------------------------------------
TEST(Vector, NormalizedKeepsDirectionAndSendsTinyVectorsToZero) {
    struct Case {
        Vector3 input, expected;
    };
    // The last two rows bracket the cutoff: a length of 1e-6 collapses to zero, while 2e-5 still
    // normalises to a unit vector. Callers can thus get a zero vector back and must not assume
    // unit length.
    const Case cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}}, {{0, 0, -7}, {0, 0, -1}},   {{0, 0, 0}, {0, 0, 0}},
        {{1e-6f, 0, 0}, {0, 0, 0}},   {{2e-5f, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(c.input.Normalized(), c.expected))
            << c.input.x << " " << c.input.y << " " << c.input.z;
    }
    EXPECT_TRUE(Near(Vector2{3, 4}.Normalized(), {0.6f, 0.8f}));
    // Compared exactly, since a vector below the cutoff has to become zero itself and not merely
    // something small.
    EXPECT_EQ((Vector2{1e-6f, 0}).Normalized(), Vector2::Zero());
    EXPECT_FLOAT_EQ((Vector4{1, 1, 1, 1}).Normalized().Magnitude(), 1.0f);
    EXPECT_EQ((Vector4{0, 0, 1e-6f, 0}).Normalized(), Vector4::Zero());
}

TEST(Vector, AnglesAreInDegreesAndSignedByHandedness) {
    struct Case {
        std::string name;
        float actual, expected;
    };
    // Angle is unsigned and ignores length, and a zero vector yields 0 rather than NaN. The sign
    // in 3D depends on the axis: forward to right about up is positive, matching a positive yaw in
    // the quaternion tests. In 2D the counter-clockwise direction is positive.
    const std::vector<Case> cases = {
        {"right angle", Vector3::Angle(Vector3::Right(), Vector3::Up()), 90.0f},
        {"opposite", Vector3::Angle(Vector3::Forward(), Vector3::Back()), 180.0f},
        {"same", Vector3::Angle({2, 0, 0}, {5, 0, 0}), 0.0f},
        {"zero vector", Vector3::Angle(Vector3::Zero(), Vector3::Up()), 0.0f},
        {"45 degrees", Vector3::Angle({1, 0, 0}, {1, 1, 0}), 45.0f},
        {"2D counter-clockwise is positive", Vector2::SignedAngle({1, 0}, {0, 1}), 90.0f},
        {"2D clockwise is negative", Vector2::SignedAngle({1, 0}, {0, -1}), -90.0f},
        {"2D same", Vector2::SignedAngle({1, 0}, {3, 0}), 0.0f},
        {"forward to right about up",
         Vector3::SignedAngle(Vector3::Forward(), Vector3::Right(), Vector3::Up()), 90.0f},
        {"forward to left about up", Vector3::SignedAngle(Vector3::Forward(), Vector3::Left(), Vector3::Up()),
         -90.0f},
    };
    // Floats near 180 are about 1.5e-5 apart, so degrees get a wider tolerance than components of
    // unit vectors.
    for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-3f) << c.name;
}

TEST(Vector, OperationsMatchTheirDefinitions) {
    // Left-handed basis: right x up = forward.
    EXPECT_EQ(Vector3::Cross(Vector3::Right(), Vector3::Up()), Vector3::Forward());
    // The next step of the same cycle; together the two products fix the handedness, since a
    // right-handed cross product would flip both signs.
    EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right());
    EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 4, 5}), 5.0f);
    // With t = 2 the clamped form stops at the end point, while the unclamped one below follows t
    // = -0.5 backwards past the start.
    EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {10, 20, 30}, 2.0f), (Vector3{10, 20, 30}));
    EXPECT_EQ(Vector3::LerpUnclamped({0, 0, 0}, {10, 20, 30}, -0.5f), (Vector3{-5, -10, -15}));
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 4.0f), {0, 0, 4}));
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 40.0f), (Vector3{0, 0, 10}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({0, 30, 40}, 5.0f), {0, 3, 4}));
    EXPECT_EQ(Vector3::ClampMagnitude({0, 3, 4}, 10.0f), (Vector3{0, 3, 4}));
    // The direction need not be unit length: the dot product 8 over the squared length 4 gives 2,
    // times (0, 2, 0) is (0, 4, 0). Skipping the division would give (0, 16, 0).
    EXPECT_TRUE(Near(Vector3::Project({3, 4, 5}, {0, 2, 0}), {0, 4, 0}));
    EXPECT_EQ(Vector3::Project({3, 4, 5}, Vector3::Zero()), Vector3::Zero());
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane({3, 4, 5}, {0, 2, 0}), {3, 0, 5}));
    // With no plane to project on, the input comes back unchanged, whereas Project onto a zero
    // vector gives zero. The two results still add up to the input, as they do for a real normal.
    EXPECT_EQ(Vector3::ProjectOnPlane({3, 4, 5}, Vector3::Zero()), (Vector3{3, 4, 5}));
    EXPECT_TRUE(Near(Vector3::Reflect({1, -1, 0}, Vector3::Up()), {1, 1, 0}));
    EXPECT_EQ(Vector3::Scale({1, 2, 3}, {4, 5, 6}), (Vector3{4, 10, 18}));
    EXPECT_EQ(Vector3::Min({1, 5, 3}, {4, 2, 6}), (Vector3{1, 2, 3}));
    EXPECT_EQ(Vector3::Max({1, 5, 3}, {4, 2, 6}), (Vector3{4, 5, 6}));
    // Unary minus, scaling, division and addition in turn: (-1, 2, -3), (-2, 4, -6), (-0.5, 1,
    // -1.5), then plus one. These values are exact in binary, so == is usable.
    EXPECT_EQ(-(Vector3{1, -2, 3}) * 2.0f / 4.0f + Vector3::One(), (Vector3{0.5f, 2.0f, -0.5f}));
    EXPECT_TRUE(Near(Vector2::MoveTowards({0, 0}, {3, 4}, 2.5f), {1.5f, 2.0f}));
    EXPECT_TRUE(Near(Vector2::ClampMagnitude({30, 40}, 5.0f), {3, 4}));

    EXPECT_EQ((Vector2{1, 2}).ToVector3(), (Vector3{1, 2, 0}));
    EXPECT_EQ((Vector3{1, 2, 3}).ToVector2(), (Vector2{1, 2}));
    // The added w is 0, which makes the result a direction: multiplying it by a matrix leaves out
    // the translation.
    EXPECT_EQ((Vector3{1, 2, 3}).ToVector4(), (Vector4{1, 2, 3, 0}));

    // == is exact; Equals tolerates rounding.
    const Vector3 a{1, 2, 3};
    // Near 3 floats are about 2.4e-7 apart, so 3.000001 is a different float from 3 and the exact
    // comparison does see the change.
    const Vector3 b{1, 2, 3.000001f};
    EXPECT_NE(a, b);
    EXPECT_TRUE(Equals(a, b));
    EXPECT_FALSE(Equals(a, Vector3{1, 2, 3.01f}));
}

TEST(Vector, SmoothDampConvergesOnTheTargetWithoutPassingIt) {
    // The components differ in sign and size, so the test measures distance to the target rather
    // than checking an axis at a time. The 1e-6 slack in the loop allows for rounding once the
    // value has almost arrived.
    const Vector3 target{10, -5, 2};
    Vector3 value{};
    Vector3 velocity{};
    float previousDistance = Vector3::Distance(value, target);
    for (int frame = 0; frame < 300; ++frame) {
        value = Vector3::SmoothDamp(value, target, velocity, 0.25f, Mathf::Infinity, 1.0f / 60.0f);
        const float distance = Vector3::Distance(value, target);
        ASSERT_LE(distance, previousDistance + 1e-6f) << "frame " << frame;
        previousDistance = distance;
    }
    EXPECT_TRUE(Near(value, target, 1e-3f));

    velocity = {1000, 0, 0};
    // The vector form of the fast-velocity case: the step would pass the target, so it ends
    // exactly there with the velocity cleared on all axes.
    EXPECT_EQ(Vector3::SmoothDamp(Vector3::Zero(), {10, 0, 0}, velocity, 0.3f, Mathf::Infinity, 0.1f),
              (Vector3{10, 0, 0}));
    EXPECT_EQ(velocity, Vector3::Zero());

    Vector2 value2{};
    Vector2 velocity2{};
    for (int frame = 0; frame < 50; ++frame) {
        const Vector2 before = value2;
        value2 = Vector2::SmoothDamp(value2, {100, 0}, velocity2, 0.5f, 3.0f, 0.1f);
        // The limit applies to the length of the step, 3 * 0.1 = 0.3, plus a small allowance for
        // rounding.
        ASSERT_LE(Vector2::Distance(before, value2), 0.3f + 1e-4f) << "frame " << frame;
    }
}

// ---------------------------------------------------------------------------------------------------------
TEST(Quaternion, RawHalfTurnQuaternionNormalisesToAboutOneSeventyNineDegreesAboutY) {
    // These are raw x, y, z, w components, not 180 degrees. The length is sqrt(180 * 180 + 1),
    // about 180.003, so w normalises to 0.00556. Twice its arccosine is about 179.36 degrees, just
    // short of a half turn.
    const Quaternion raw{0, 180, 0, 1};
    const Quaternion q = raw.Normalized();
    float degrees = 0.0f;
    Vector3 axis;
    q.ToAngleAxis(degrees, axis);
    const double expected = 2.0 * std::acos(1.0 / std::sqrt(180.0 * 180.0 + 1.0)) * 180.0 / 3.14159265358979;
    EXPECT_NEAR(degrees, expected, 1e-3);
    // A literal beside the computed value, so a slip in the formula above would show.
    EXPECT_NEAR(degrees, 179.36f, 0.01f);
    EXPECT_TRUE(Near(axis, Vector3::Up()));
    // EulerAngles normalises raw input itself.
    EXPECT_TRUE(Near(raw.EulerAngles(), {0, static_cast<float>(expected), 0}, 1e-3f));
    EXPECT_FLOAT_EQ(Quaternion::Normalize(raw).w, q.w);
    // There is no direction to keep, so a zero quaternion becomes the identity, which can be
    // applied without producing NaN.
    EXPECT_EQ((Quaternion{0, 0, 0, 0}).Normalized(), Quaternion::Identity());
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
    const Vector3 triples[] = {{10, 20, 30}, {90, 0, 0}, {-45, 135, 270}, {0, 0, 90}, {300, 15, -60}};
    for (const Vector3& e : triples) {
        // In a product the rightmost rotation acts first, so z is written last although it is
        // applied first.
        const Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::Up()) *
                                    Quaternion::AngleAxis(e.x, Vector3::Right()) *
                                    Quaternion::AngleAxis(e.z, Vector3::Forward());
        EXPECT_TRUE(Equals(Quaternion::Euler(e), composed, 1e-6f)) << e.x << " " << e.y << " " << e.z;
    }

    struct Case {
        std::string name;
        Quaternion rotation;
        Vector3 input, expected;
    };
    // The combined rows tell the orders apart. Rolling right by 90 gives up, which yaw leaves
    // alone; yaw first would give back instead. Pitching up by 90 gives forward, which yaw turns
    // to right; yaw first would leave it at forward. The axis of length 5 checks that AngleAxis
    // normalises its axis.
    const std::vector<Case> cases = {
        {"yaw 90 turns forward to right", Quaternion::Euler(0, 90, 0), Vector3::Forward(), Vector3::Right()},
        {"pitch 90 turns forward down", Quaternion::Euler(90, 0, 0), Vector3::Forward(), Vector3::Down()},
        {"roll 90 turns right up", Quaternion::Euler(0, 0, 90), Vector3::Right(), Vector3::Up()},
        {"roll before yaw", Quaternion::Euler(0, 90, 90), Vector3::Right(), Vector3::Up()},
        {"pitch before yaw", Quaternion::Euler(90, 90, 0), Vector3::Up(), Vector3::Right()},
        {"angle-axis on a long axis", Quaternion::AngleAxis(180, {0, 5, 0}), Vector3::Right(),
         Vector3::Left()},
        {"zero axis is identity", Quaternion::AngleAxis(45, Vector3::Zero()), Vector3::Right(),
         Vector3::Right()},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(c.rotation * c.input, c.expected)) << c.name;
}

TEST(Quaternion, EulerAnglesRoundTripIntoZeroTo360IncludingGimbalLock) {
    struct Case {
        Vector3 input, expected;
    };
    // Expected angles lie in [0, 360), so -30 reads 330 and 360 reads 0. With x at 90 or -90 the y
    // and z turns share one axis: z is reported as 0 and y takes up the rest. At 90 they subtract,
    // 0 - 30 = 330, and at -90 they add, 0 + 30 = 30. The 89.5 and -88 rows are close to that
    // point but must still separate y and z.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{45, 300, 200}, {45, 300, 200}},
        {{0, -90, 0}, {0, 270, 0}},
        {{90, 0, 0}, {90, 0, 0}},
        {{90, 30, 0}, {90, 30, 0}},
        {{-90, 45, 0}, {270, 45, 0}},
        {{270, 45, 0}, {270, 45, 0}},
        // At x = 90 the z turn is the same as a y turn the other way.
        {{90, 0, 30}, {90, 330, 0}},
        {{-90, 0, 30}, {270, 30, 0}},
        {{0, 360, 0}, {0, 0, 0}},
        {{1e-4f, 0, 0}, {1e-4f, 0, 0}},
        {{89.5f, 30, 10}, {89.5f, 30, 10}},
        {{-88, 200, 300}, {272, 200, 300}},
    };
    for (const Case& c : cases) {
        const Vector3 e = Quaternion::Euler(c.input).EulerAngles();
        // Close to a pitch of 90 degrees a small rounding error in the quaternion becomes a much
        // larger one in the angles, hence the wide tolerance.
        EXPECT_TRUE(Near(e, c.expected, 2e-3f)) << c.input.x << " " << c.input.y << " " << c.input.z;
    }
    // Noise just under zero reads as zero, never as almost 360.
    const Vector3 tiny = Quaternion::Euler(-1e-5f, -1e-5f, -1e-5f).EulerAngles();
    // Just adding 360 would break the range: floats near 360 are about 3e-5 apart, so 360 - 1e-5
    // rounds to 360 itself.
    EXPECT_EQ(tiny, Vector3::Zero());

    // Covers 13 * 9 * 7 = 819 combinations, with x at -90 and 90 among them, so gimbal lock is met
    // with many y and z values.
    for (float x = -180.0f; x <= 180.0f; x += 30.0f) {
        for (float y = -180.0f; y <= 180.0f; y += 45.0f) {
            for (float z = -180.0f; z <= 180.0f; z += 60.0f) {
                const Quaternion q = Quaternion::Euler(x, y, z);
                const Vector3 e = q.EulerAngles();
                for (float angle : {e.x, e.y, e.z}) {
                    ASSERT_GE(angle, 0.0f);
                    ASSERT_LT(angle, 360.0f);
                }
                // The rotations are compared, not the angles, because different triples can
                // describe the same turn: (120, 0, 0) and (60, 180, 180) are equal rotations.
                ASSERT_TRUE(SameRotation(Quaternion::Euler(e), q)) << x << " " << y << " " << z;
            }
        }
    }
}

TEST(Quaternion, LookRotationFacesForwardWithUpKeptUp) {
    EXPECT_NEAR(Quaternion::LookRotation({1, 0, 0}).EulerAngles().y, 90.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::LookRotation({-1, 0, 0}).EulerAngles().y, 270.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::LookRotation({1, 0, 1}).EulerAngles().y, 45.0f, 1e-3f);
    // No direction to face, so the result is the identity. This is the same outcome as for looking
    // along forward, checked next.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Forward()), Quaternion::Identity()));

    // Chosen to reach different conversions from axes to quaternion: a general direction, one
    // pointing steeply down, one mostly to the left, and an exact half turn.
    const Vector3 forwards[] = {{1, 2, 3}, {0, -1, 0.2f}, {-4, 0.5f, -1}, {0, 0, -1}};
    for (const Vector3& f : forwards) {
        const Quaternion q = Quaternion::LookRotation(f);
        EXPECT_TRUE(Near(q * Vector3::Forward(), f.Normalized())) << f.x << " " << f.y << " " << f.z;
        const Vector3 up = q * Vector3::Up();
        // A non-negative up.y means the view is not upside down, and a level right axis means it
        // has no roll. Facing the right way alone would leave the roll about the view direction
        // unchecked.
        EXPECT_GE(up.y, 0.0f);
        EXPECT_NEAR(Vector3::Dot(q * Vector3::Right(), Vector3::Up()), 0.0f, 1e-5f);
    }
    // Custom up: looking forward with the world's right as up rolls the view.
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::Forward(), Vector3::Right()) * Vector3::Up(),
                     Vector3::Right()));
    // Forward parallel to up still faces forward.
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::Up()) * Vector3::Forward(), Vector3::Up()));
    // Up and forward are parallel here, so their cross product gives no right axis and the roll is
    // ambiguous. The test therefore checks the facing direction alone, with a length of 3 to show
    // that the input need not be normalised.
    EXPECT_TRUE(Near(Quaternion::LookRotation({0, -3, 0}) * Vector3::Forward(), Vector3::Down()));
}

TEST(Quaternion, RotationsPreserveLengthAndUndoWithInverse) {
    const Quaternion rotations[] = {Quaternion::Euler(10, 20, 30), Quaternion::Euler(-80, 170, 5),
                                    Quaternion::AngleAxis(33, {1, 1, 1}),
                                    Quaternion::LookRotation({3, -1, 2})};
    const Vector3 points[] = {{1, 2, 3}, {-4, 0, 0.5f}, {100, -50, 25}};
    for (const Quaternion& q : rotations) {
        // Multiplied on both sides, since quaternion products depend on order and a true inverse
        // has to cancel either way.
        EXPECT_TRUE(Equals(q * Quaternion::Inverse(q), Quaternion::Identity(), 1e-6f));
        EXPECT_TRUE(Equals(Quaternion::Inverse(q) * q, Quaternion::Identity(), 1e-6f));
        for (const Vector3& p : points) {
            const Vector3 r = q * p;
            // Scaled by the point's length because float error grows with it: for (100, -50, 25),
            // about 114.6 long, the allowance is roughly 0.011.
            EXPECT_NEAR(r.Magnitude(), p.Magnitude(), 1e-4f * p.Magnitude());
            EXPECT_TRUE(Near(Quaternion::Inverse(q) * r, p, 1e-4f));
        }
    }
    // A true inverse, so raw quaternions undo too.
    const Quaternion raw{0, 180, 0, 1};
    // The inverse must divide by the squared length. Negating x, y and z alone would leave w = 180
    // * 180 + 1 = 32401 instead of 1.
    EXPECT_TRUE(Equals(raw * Quaternion::Inverse(raw), Quaternion::Identity(), 1e-6f));
    // Composition applies the right-hand rotation first.
    const Quaternion yaw = Quaternion::Euler(0, 90, 0);
    const Quaternion pitch = Quaternion::Euler(90, 0, 0);
    EXPECT_TRUE(Near((yaw * pitch) * Vector3::Up(), yaw * (pitch * Vector3::Up())));
    // Followed by hand: pitch takes up to forward, then yaw takes forward to right. The line above
    // would still hold if both sides were wrong in the same way.
    EXPECT_TRUE(Near((yaw * pitch) * Vector3::Up(), Vector3::Right()));
}

TEST(Quaternion, InterpolationTakesTheShortWayAndRespectsLimits) {
    const Quaternion a = Quaternion::Identity();
    const Quaternion b = Quaternion::Euler(0, 90, 0);
    // The same rotation as b with the opposite sign. Its dot product with a is negative, which is
    // the case where interpolation has to flip one end to avoid the long way round.
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};

    EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
    EXPECT_EQ(Quaternion::Angle(b, negB), 0.0f);
    EXPECT_EQ(Quaternion::Angle(b, b), 0.0f);
    // The dot product of unit quaternions is the cosine of half the angle between them, so 90
    // degrees apart gives cos 45.
    EXPECT_NEAR(Quaternion::Dot(a, b), std::cos(45.0f * Mathf::Deg2Rad), 1e-6f);

    struct Case {
        std::string name;
        Quaternion actual, expected;
    };
    // Between a and negB the unflipped path covers 270 degrees, so its midpoint would lie 135
    // degrees the other way instead of at 45. Lerp is checked at its midpoint and clamped end
    // because that is where it agrees with Slerp; elsewhere a normalised straight line turns at an
    // uneven rate. FromToRotation yields the identity when a vector is zero.
    const std::vector<Case> cases = {
        {"slerp midpoint", Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)},
        {"slerp quarter", Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0)},
        {"slerp clamps t", Quaternion::Slerp(a, b, 2.0f), b},
        {"slerp unclamped extrapolates", Quaternion::SlerpUnclamped(a, b, 2.0f),
         Quaternion::Euler(0, 180, 0)},
        {"slerp short way from negated end", Quaternion::Slerp(a, negB, 0.5f), Quaternion::Euler(0, 45, 0)},
        {"slerp of close rotations", Quaternion::Slerp(a, Quaternion::Euler(0, 10, 0), 0.5f),
         Quaternion::Euler(0, 5, 0)},
        {"lerp midpoint", Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)},
        {"lerp short way", Quaternion::Lerp(a, negB, 0.5f), Quaternion::Euler(0, 45, 0)},
        {"lerp clamps t", Quaternion::Lerp(a, b, -1.0f), a},
        {"rotate towards steps", Quaternion::RotateTowards(a, b, 30.0f), Quaternion::Euler(0, 30, 0)},
        {"rotate towards arrives", Quaternion::RotateTowards(a, b, 200.0f), b},
        {"from-to quarter turn", Quaternion::FromToRotation(Vector3::Forward(), Vector3::Right()), b},
        {"from-to ignores length", Quaternion::FromToRotation({0, 0, 5}, {0.1f, 0, 0}), b},
        {"from-to same direction", Quaternion::FromToRotation({1, 2, 3}, {2, 4, 6}), a},
        {"from-to of zero", Quaternion::FromToRotation(Vector3::Zero(), Vector3::Up()), a},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameRotation(c.actual, c.expected)) << c.name;
        // Checked separately because SameRotation normalises its inputs, which would hide a result
        // that has drifted from unit length.
        EXPECT_NEAR(Quaternion::Dot(c.actual, c.actual), 1.0f, 1e-5f) << c.name << " is not unit length";
    }

    // Opposite vectors have a zero cross product and many valid rotation axes, so the loop checks
    // where the vector lands and not which axis was chosen. The last pair is almost opposite,
    // where the cross product is tiny but not zero.
    const Vector3 pairs[][2] = {{{0, 0, 1}, {0, 0, -1}},
                                {{1, 0, 0}, {-1, 0, 0}},
                                {{1, 2, 3}, {-3, 1, 0.5f}},
                                {{0, 1, 0}, {0, -1, 0.0001f}}};
    for (const auto& pair : pairs) {
        const Quaternion q = Quaternion::FromToRotation(pair[0], pair[1]);
        EXPECT_TRUE(Near(q * pair[0].Normalized(), pair[1].Normalized(), 1e-4f))
            << pair[0].x << " " << pair[0].y << " " << pair[0].z;
    }
}

// ---------------------------------------------------------------------------------------------------------
TEST(Color, Color32ConversionClampsAndRoundsToNearestStep) {
    struct Case {
        Color color;
        Color32 expected;
    };
    // Each channel is clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128,
    // while 0.001 gives 0.255 and so 0. The out-of-range 1.5 and -0.2 stop at 255 and 0 instead of
    // wrapping round the byte.
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, {255, 128, 0, 255}},      {{0.2f, 0.4f, 0.6f, 0.8f}, {51, 102, 153, 204}},
        {{1.5f, -0.2f, 0.001f, 0}, {255, 0, 0, 0}}, {Color::Clear(), {0, 0, 0, 0}},
        {Color::White(), {255, 255, 255, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.color.ToColor32(), c.expected) << c.color.r << " " << c.color.g;
    EXPECT_TRUE(Near(Color32{255, 0, 51, 0}.ToColor(), {1, 0, 0.2f, 0}));
    // Runs through the 256 byte values. v / 255 * 255 can come out slightly under v in float, so
    // truncating instead of rounding could lose a step.
    for (int v = 0; v <= 255; ++v) {
        const Color32 c{static_cast<std::uint8_t>(v), 0, 0, 255};
        ASSERT_EQ(Color32::FromColor(Color::FromColor32(c)), c);
    }
    // Defaults are opaque in both types, so a colour that sets no alpha remains visible.
    EXPECT_EQ(Color32{}.a, 255);
    EXPECT_EQ(Color{}.a, 1.0f);
}

TEST(Color, HsvConvertsBothWays) {
    struct Case {
        float h, s, v;
        Color rgb;
    };
    // Hue runs from 0 to 1 for a full circle, so 1/12 is 30 degrees, orange. The lowest channel is
    // v * (1 - s): with s = 0.5 and v = 1 it is 0.5. Grey and black have no hue, and the reverse
    // conversion is expected to give 0 for both hue and saturation.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, Color::Red()},
        {1.0f / 3.0f, 1.0f, 1.0f, Color::Green()},
        {2.0f / 3.0f, 1.0f, 1.0f, Color::Blue()},
        {0.5f, 0.5f, 1.0f, {0.5f, 1.0f, 1.0f, 1}},
        {1.0f / 12.0f, 1.0f, 1.0f, {1, 0.5f, 0, 1}},
        {0.0f, 0.0f, 0.3f, {0.3f, 0.3f, 0.3f, 1}},
        {5.0f / 6.0f, 1.0f, 0.5f, {0.5f, 0, 0.5f, 1}},
        {0.0f, 0.0f, 0.0f, Color::Black()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Color::HSVToRGB(c.h, c.s, c.v), c.rgb)) << c.h << " " << c.s << " " << c.v;
        // Started at -1, outside the valid range, so an output the function failed to write would
        // be caught.
        float h = -1, s = -1, v = -1;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.h;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.h;
        EXPECT_NEAR(v, c.v, 1e-5f) << c.h;
    }
    // A hue of exactly 1 wraps to red; HDR values clamp only on request.
    EXPECT_TRUE(Near(Color::HSVToRGB(1.0f, 1.0f, 1.0f), Color::Red()));
    EXPECT_TRUE(Near(Color::HSVToRGB(0.0f, 0.5f, 2.0f), {2.0f, 1.0f, 1.0f, 1}));
    // Value 2 with saturation 0.5 gives channels 2, 1 and 1. Passing false clamps them to 1, which
    // turns the bright pink into white; the default keeps them.
    EXPECT_TRUE(Near(Color::HSVToRGB(0.0f, 0.5f, 2.0f, false), {1.0f, 1.0f, 1.0f, 1}));
}

TEST(Color, ArithmeticLerpAndGammaWorkPerChannel) {
    EXPECT_TRUE(Near(Color::Lerp(Color::Black(), Color::White(), 0.25f), {0.25f, 0.25f, 0.25f, 1}));
    EXPECT_EQ(Color::Lerp(Color::Black(), Color::Red(), 3.0f), Color::Red());
    // Alpha is interpolated like the other channels, from 0 to 1 here, so it ends at 0.5.
    EXPECT_TRUE(Near(Color::LerpUnclamped(Color::Clear(), Color::White(), 0.5f), {0.5f, 0.5f, 0.5f, 0.5f}));
    // Scaling and multiplying include alpha: the red term brings 0.5 and the blue one 1 * 0 = 0,
    // so the sum has alpha 0.5.
    EXPECT_TRUE(Near(Color::Red() * 0.5f + Color::Blue() * Color{1, 1, 0.5f, 0}, {0.5f, 0, 0.5f, 0.5f}));

    const Color linear{0.5f, 0.2140411f, 0.0f, 0.3f};
    const Color gamma = Color::LinearToGamma(linear);
    // The 0.3 in alpha comes through unchanged: it is coverage, not light, and must stay out of
    // the gamma curve.
    EXPECT_TRUE(Near(gamma, {0.7353569f, 0.5f, 0.0f, 0.3f}));
    EXPECT_TRUE(Near(Color::GammaToLinear(gamma), linear));
    // Yellow here is a softer shade than pure (255, 255, 0), so code that needs full yellow has to
    // spell it out.
    EXPECT_EQ(Color::Yellow().ToColor32(), (Color32{255, 235, 4, 255}));
}

// ---------------------------------------------------------------------------------------------------------
TEST(Matrix4x4, TrsScalesThenRotatesThenMovesAndInvertsBack) {
    const Vector3 position{1, 2, 3};
    const Quaternion rotation = Quaternion::Euler(0, 90, 0);
    const Vector3 scale{2, 1, 1};
    const Matrix4x4 m = Matrix4x4::TRS(position, rotation, scale);

    // Column-major: the translation is the last column.
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[13], 2.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    EXPECT_EQ(m(0, 3), 1.0f);
    EXPECT_EQ(m.GetPosition(), position);
    EXPECT_EQ(m.GetRow(3), (Vector4{0, 0, 0, 1}));

    // The point (1, 0, 0) is scaled to (2, 0, 0), turned by the yaw to (0, 0, -2), then moved to
    // (1, 2, 1). Rotating before scaling would give (1, 2, 2) instead. MultiplyPoint agrees
    // because the last row is 0, 0, 0, 1 and its divide by w changes nothing.
    EXPECT_TRUE(Near(m.MultiplyPoint3x4({1, 0, 0}), {1, 2, 1}));
    EXPECT_TRUE(Near(m.MultiplyPoint({1, 0, 0}), {1, 2, 1}));
    // A vector takes the scale and rotation but not the translation.
    EXPECT_TRUE(Near(m.MultiplyVector({1, 0, 0}), {0, 0, -2}));
    // The rotation has to be recovered despite the scale of 2 on x, so the column lengths must be
    // taken out first.
    EXPECT_TRUE(SameRotation(m.Rotation(), rotation));

    const Vector3 p2{-5, 0.5f, 100};
    const Quaternion r2 = Quaternion::Euler(33, -120, 71);
    const Vector3 s2{0.5f, 3, 1.25f};
    const Matrix4x4 general = Matrix4x4::TRS(p2, r2, s2);
    // Written in reverse of the order applied, as the rightmost matrix acts on the point first.
    const Matrix4x4 composed = Matrix4x4::Translate(p2) * Matrix4x4::Rotate(r2) * Matrix4x4::Scale(s2);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(composed.m[i], general.m[i], 1e-5f) << i;
    const Vector3 v{1, -2, 0.5f};
    EXPECT_TRUE(Near(general.MultiplyVector(v), r2 * Vector3::Scale(s2, v)));
    EXPECT_TRUE(Near(general.MultiplyPoint3x4(v), r2 * Vector3::Scale(s2, v) + p2, 1e-4f));
    EXPECT_TRUE(SameRotation(general.Rotation(), r2));

    // The perspective matrix is included because its last row is not 0, 0, 0, 1. An inverse that
    // handled affine matrices alone would pass the first two and fail on this one.
    const Matrix4x4 cases[] = {m, general, Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000)};
    for (const Matrix4x4& c : cases) {
        const Matrix4x4 inverse = c.Inverse();
        EXPECT_TRUE(NearIdentity(c * inverse, 1e-4f));
        EXPECT_TRUE(NearIdentity(inverse * c, 1e-4f));
        EXPECT_EQ(Matrix4x4::Inverse(c), inverse);
        const Vector3 p{3, -7, 11};
        // The round trip uses MultiplyPoint, which divides by w; with the perspective matrix the
        // 3x4 form would lose that factor.
        EXPECT_TRUE(Near(inverse.MultiplyPoint(c.MultiplyPoint(p)), p, 1e-3f));
    }
}

TEST(Matrix4x4, PerspectiveTransposeDeterminantAndSingularInverse) {
    // View space looks down -Z: the near plane maps to depth -1 and the far plane to +1.
    const Matrix4x4 p = Matrix4x4::Perspective(90, 2.0f, 1.0f, 100.0f);
    // With a 90 degree vertical field the half height at distance 1 is 1, so y stays 1. An aspect
    // of 2 doubles the half width, so x = 1 lands at 0.5.
    EXPECT_TRUE(Near(p.MultiplyPoint({1, 1, -1}), {0.5f, 1.0f, -1.0f}));
    EXPECT_TRUE(Near(p.MultiplyPoint({0, 0, -100}), {0, 0, 1.0f}, 1e-4f));
    // This -1 copies -z into w, which makes the later divide shrink distant points. At the near
    // plane z is -1, so w is 1, as checked below.
    EXPECT_EQ(p(3, 2), -1.0f);
    EXPECT_EQ(p(3, 3), 0.0f);
    const Vector4 clip = p * Vector4{0, 0, -1, 1};
    EXPECT_TRUE(Near(clip.ToVector3(), {0, 0, -1}));
    EXPECT_FLOAT_EQ(clip.w, 1.0f);

    Matrix4x4 a;
    // Filled with distinct values so that an element moved to the wrong place cannot go unnoticed.
    for (int i = 0; i < 16; ++i) a.m[i] = static_cast<float>(i);
    const Matrix4x4 t = a.Transpose();
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(t(row, col), a(col, row));
    EXPECT_EQ(Matrix4x4::Transpose(t), a);

    EXPECT_FLOAT_EQ(Matrix4x4::Scale({2, 3, 4}).Determinant(), 24.0f);
    EXPECT_FLOAT_EQ(Matrix4x4::Identity().Determinant(), 1.0f);
    // A singular matrix gives the zero matrix rather than infinities or NaN, so callers can
    // compare with Zero to detect it. The default-constructed matrix gets the same result.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).Inverse(), Matrix4x4::Zero());
    EXPECT_EQ(Matrix4x4().Inverse(), Matrix4x4::Zero());

    const Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0.1f, 10);
    // The top right corner of the far plane maps to (1, 1, 1). The far distance is passed as a
    // positive 10 although the point lies at z = -10.
    EXPECT_TRUE(Near(o.MultiplyPoint({2, 1, -10}), {1, 1, 1}, 1e-5f));
}

// ---------------------------------------------------------------------------------------------------------
TEST(Geometry, RayAndPlaneIntersect) {
    const Ray ray({0, 5, 0}, {0, -10, 0});
    // The direction is normalised on construction, so GetPoint(2) moves 2 units and not 20, and
    // ray distances are in world units.
    EXPECT_EQ(ray.direction, Vector3::Down());
    EXPECT_EQ(ray.GetPoint(2), (Vector3{0, 3, 0}));

    // The normal is normalised too; left at length 3 the distances below would come out three
    // times too large.
    const Plane ground(Vector3::Up() * 3.0f, Vector3::Zero());
    EXPECT_EQ(ground.normal, Vector3::Up());
    EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({4, -2, 1}), -2.0f);
    EXPECT_TRUE(ground.GetSide({0, 1, 0}));
    EXPECT_FALSE(ground.GetSide({0, -1, 0}));
    EXPECT_EQ(ground.ClosestPointOnPlane({4, 7, 1}), (Vector3{4, 0, 1}));

    float enter = -1;
    EXPECT_TRUE(ground.Raycast(ray, enter));
    EXPECT_FLOAT_EQ(enter, 5.0f);
    EXPECT_FALSE(ground.Raycast(Ray({0, 5, 0}, Vector3::Up()), enter));
    // The return value alone says whether the ray hits. On a miss the distance is still written:
    // negative when the plane lies behind the origin, and 0 when the ray runs parallel to it.
    EXPECT_FLOAT_EQ(enter, -5.0f);
    EXPECT_FALSE(ground.Raycast(Ray({0, 5, 0}, Vector3::Right()), enter));
    EXPECT_EQ(enter, 0.0f);

    // The normal follows the cross product of the edges from the first point: (0, 0, 1) x (1, 0,
    // 0) is up. Swapping the last two points would turn it down. The distance is minus the
    // normal's dot product with a point on the plane, -1 for a plane at height 1.
    const Plane fromPoints = Plane::FromPoints({0, 1, 0}, {0, 1, 1}, {1, 1, 0});
    EXPECT_TRUE(Near(fromPoints.normal, Vector3::Up()));
    EXPECT_FLOAT_EQ(fromPoints.distance, -1.0f);
}

TEST(Geometry, RectContainsItsMinimumEdgesButNotItsMaximumEdges) {
    // Given as x, y, width, height, so the far edges are 10 + 100 = 110 and 20 + 50 = 70.
    const Rect r{10, 20, 100, 50};
    EXPECT_EQ(r.Center(), (Vector2{60, 45}));
    EXPECT_EQ(r.XMax(), 110.0f);
    EXPECT_EQ(r.YMax(), 70.0f);
    EXPECT_EQ(Rect::MinMaxRect(10, 20, 110, 70), r);
    struct Case {
        Vector2 point;
        bool inside;
    };
    // With the maximum edges left out, two rectangles side by side do not both claim a point on
    // their common edge.
    const Case cases[] = {{{10, 20}, true},  {{60, 45}, true},    {{110, 45}, false},
                          {{60, 70}, false}, {{9.9f, 45}, false}, {{109.9f, 69.9f}, true}};
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.point), c.inside) << c.point.x << " " << c.point.y;
    EXPECT_TRUE(r.Overlaps({100, 60, 20, 20}));
    // Starts exactly at XMax, so the two touch without sharing any area, and this does not count
    // as an overlap.
    EXPECT_FALSE(r.Overlaps({110, 20, 5, 5}));
}

TEST(Geometry, BoundsGrowAndIntersectRays) {
    // The second triple holds half sizes, so this box runs from -1 to 1 on each axis;
    // FromCenterSize below takes full sizes.
    Bounds b{{0, 0, 0}, {1, 1, 1}};
    // The faces belong to the box, unlike the maximum edges of Rect.
    EXPECT_TRUE(b.Contains({1, 1, 1}));
    EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
    b.Encapsulate(Vector3{3, 0, 0});
    EXPECT_EQ(b.Min(), (Vector3{-1, -1, -1}));
    EXPECT_EQ(b.Max(), (Vector3{3, 1, 1}));
    // This box spans 4 to 6 in y and lies within the current x and z range, so only the top of b
    // moves, from 1 to 6.
    b.Encapsulate(Bounds::FromCenterSize({0, 5, 0}, {2, 2, 2}));
    EXPECT_EQ(b.Max(), (Vector3{3, 6, 1}));
    EXPECT_EQ(b.Size(), (Vector3{4, 7, 2}));
    // It spans 3 to 4 in x and so touches b at x = 3; a shared face counts as intersecting. The
    // next box starts at 4.5 and misses.
    EXPECT_TRUE(b.Intersects(Bounds{{3.5f, 0, 0}, {0.5f, 0.5f, 0.5f}}));
    EXPECT_FALSE(b.Intersects(Bounds{{5, 0, 0}, {0.5f, 0.5f, 0.5f}}));
    EXPECT_EQ(b.ClosestPoint({10, 0, 0}), (Vector3{3, 0, 0}));

    const Bounds box{{0, 0, 10}, {1, 1, 1}};
    struct Case {
        std::string name;
        Ray ray;
        bool hit;
        float distance;
    };
    // The box spans 9 to 11 in z. The diagonal ray reaches z = 9 at x = 0, having gone 9 along
    // both axes, so 9 * sqrt(2). From inside, the entry point lies behind: 9 - 10.5 = -1.5, and it
    // still counts as a hit. The parallel row has zero x and y components, where dividing by the
    // direction must not spoil the result. A zero direction misses even from inside the box.
    const std::vector<Case> cases = {
        {"straight on", Ray({0, 0, 0}, Vector3::Forward()), true, 9.0f},
        {"diagonal", Ray({-9, 0, 0}, {1, 0, 1}), true, 9.0f * std::sqrt(2.0f)},
        {"origin inside enters behind", Ray({0, 0, 10.5f}, Vector3::Forward()), true, -1.5f},
        {"pointing away", Ray({0, 0, 0}, Vector3::Back()), false, 0.0f},
        {"passing beside", Ray({2, 0, 0}, Vector3::Forward()), false, 0.0f},
        {"parallel inside the slab", Ray({0.5f, 0.5f, 0}, Vector3::Forward()), true, 9.0f},
        {"zero direction", Ray({0, 0, 10}, Vector3::Zero()), false, 0.0f},
    };
    for (const Case& c : cases) {
        float distance = 123.0f;
        EXPECT_EQ(box.IntersectRay(c.ray, distance), c.hit) << c.name;
        // The distance is checked for hits alone; the starting 123 would fail that check if a hit
        // left it unwritten.
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-4f) << c.name;
        }
        EXPECT_EQ(box.IntersectRay(c.ray), c.hit) << c.name;
    }
}

}  // namespace
}  // namespace engine
