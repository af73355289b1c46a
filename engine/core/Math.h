/*
 * Supplies the scalar functions, vectors, quaternions, colours, matrices and simple shapes that
 * engine code computes with, mostly as small inline functions over plain value types. The scalar
 * helpers come first because later types lean on them: clamped interpolation goes through Clamp01,
 * component-wise Min and Max through the scalar ones, and the default Equals overloads through
 * Approximately. Members that return a type declared further down are only declared in their
 * struct and get their bodies once that type is complete. Damping keeps no state of its own; the
 * caller stores a velocity and passes it back on each step. Unit length is mostly the caller's
 * duty, whereas the Ray and Plane constructors normalise what they are given.
 */
#pragma once

// Value types and scalar helpers shared by the whole engine. Conventions: left-handed, Y up, Z forward,
// angles in degrees at the API, floats throughout. The numbers (thresholds, rounding, Euler order) are the
// ones behaviour code was tuned against, so keep them when touching this file.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace Mathf {

inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI * 2.0f / 360.0f;
// Taken as the reciprocal of Deg2Rad, about 57.29578, so converting there and back cancels out up
// to float rounding.
inline constexpr float Rad2Deg = 1.0f / Deg2Rad;
// Smallest positive (denormal) float.
inline constexpr float Epsilon = 1.401298464e-45f;
// Works as an unlimited maxSpeed in SmoothDamp: the clamp bounds become infinite and leave the
// change untouched.
inline constexpr float Infinity = HUGE_VALF;
inline constexpr float NegativeInfinity = -HUGE_VALF;

inline float Abs(float f) {
    return std::fabs(f);
}
// v must be greater than INT_MIN, whose negation does not fit in an int.
inline int Abs(int v) {
    return v < 0 ? -v : v;
}
// Every comparison with NaN is false, so b is returned when either argument is NaN; argument order
// matters in that case.
inline float Min(float a, float b) {
    return a < b ? a : b;
}
inline int Min(int a, int b) {
    return a < b ? a : b;
}
// As with Min, b is the result for equal arguments or when either one is NaN.
inline float Max(float a, float b) {
    return a > b ? a : b;
}
inline int Max(int a, int b) {
    return a > b ? a : b;
}

// The lower bound is tested first, and min is expected not to exceed max. With swapped bounds the
// result depends on that order: Clamp(5, 10, 0) gives 10, while Clamp(12, 10, 0) gives 0. NaN
// fails both tests and comes back unchanged.
inline float Clamp(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
inline int Clamp(int value, int min, int max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
inline float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}

// 0 counts as positive.
inline float Sign(float f) {
    // Negative zero also compares as >= 0 and gives 1, while NaN fails the test and gives -1.
    return f >= 0.0f ? 1.0f : -1.0f;
}

inline float Sqrt(float f) {
    return std::sqrt(f);
}
// The trigonometric wrappers work in radians, unlike the angle functions further down; multiply
// degrees by Deg2Rad before calling them.
inline float Sin(float rad) {
    return std::sin(rad);
}
inline float Cos(float rad) {
    return std::cos(rad);
}
inline float Tan(float rad) {
    return std::tan(rad);
}
inline float Asin(float f) {
    return std::asin(f);
}
// Input outside [-1, 1] gives NaN, so a computed cosine needs clamping first, as the vector Angle
// functions do.
inline float Acos(float f) {
    return std::acos(f);
}
inline float Atan(float f) {
    return std::atan(f);
}
// Takes y before x. The signs of both select the quadrant, so the result covers the full circle
// from -PI to PI, and x may be zero.
inline float Atan2(float y, float x) {
    return std::atan2(y, x);
}
inline float Pow(float f, float p) {
    return std::pow(f, p);
}
inline float Exp(float f) {
    return std::exp(f);
}
inline float Log(float f) {
    return std::log(f);
}
inline float Log10(float f) {
    return std::log10(f);
}
inline float Floor(float f) {
    return std::floor(f);
}
inline float Ceil(float f) {
    return std::ceil(f);
}

// Halves round to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline float Round(float f) {
    // An exact half is halved, rounded and doubled, which can only land on an even number: 2.5
    // becomes 1.25, then 1, then 2, and 3.5 becomes 1.75, then 2, then 4.
    if (std::fabs(f - std::trunc(f)) == 0.5f) return 2.0f * std::round(f * 0.5f);
    // No halves reach this line, so std::round's habit of moving them away from zero does not
    // matter here.
    return std::round(f);
}

namespace detail {
// Float to int without undefined behaviour on NaN or out-of-range input (NaN gives 0).
inline int SaturateToInt(float f) {
    // NaN is the one value that differs from itself. It has to be caught here because both range
    // tests below are false for it and it would reach the cast.
    if (!(f == f)) return 0;
    // The bound is 2^31 because INT32_MAX has no exact float form. The largest float below 2^31 is
    // 2147483520, which still fits in an int.
    if (f >= 2147483648.0f) return INT32_MAX;
    // -2^31 is itself a valid int, so including it in the test returns the same value the cast
    // would.
    if (f <= -2147483648.0f) return INT32_MIN;
    // The cast drops the fraction towards zero, so callers round in the direction they want
    // beforehand.
    return static_cast<int>(f);
}
}  // namespace detail

// Floors before converting because the cast alone truncates: -1.5 becomes -2 here, where a bare
// cast would give -1.
inline int FloorToInt(float f) {
    return detail::SaturateToInt(std::floor(f));
}
inline int CeilToInt(float f) {
    return detail::SaturateToInt(std::ceil(f));
}
inline int RoundToInt(float f) {
    return detail::SaturateToInt(Round(f));
}

// The allowed gap is one millionth of the larger magnitude, so 1000 and 1000.0005 match (gap
// 0.0005, limit 0.001). The Epsilon term keeps the limit above zero; without it the strict
// comparison would reject two zeros, since 0 < 0 is false.
inline bool Approximately(float a, float b) {
    return Abs(b - a) < Max(0.000001f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
}

// Values of t outside [0, 1] stop at the ends; use LerpUnclamped to extrapolate.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// 0 when a == b.
inline float InverseLerp(float a, float b, float value) {
    // The a != b test prevents a division by zero. A descending range works too: InverseLerp(10,
    // 0, 5) is (-5) / (-10) = 0.5.
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}

// Never passes the target when maxDelta is positive: from 0 to 10 by 3 gives 3, and from 8 to 10
// by 3 gives 10. A negative maxDelta can't satisfy the arrival test, so it pushes current away
// from the target.
inline float MoveTowards(float current, float target, float maxDelta) {
    if (Abs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

// Wraps t into [0, length].
inline float Repeat(float t, float length) {
    // Floor rather than truncation makes negative input wrap upwards: Repeat(-30, 360) computes
    // -30 + 360 = 330. The clamp removes any small step outside the range left by rounding. length
    // must be positive; zero yields NaN.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// Folds a sawtooth of twice the length into a triangle wave. PingPong(4, 3) wraps 4 within 6, then
// returns 3 - |4 - 3| = 2, on its way back down.
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - Abs(t - length);
}

// Shortest signed difference from current to target, in (-180, 180].
inline float DeltaAngle(float current, float target) {
    // Wrapping first makes whole turns vanish, and anything above half a turn is then taken the
    // other way. From 350 to 10: -340 wraps to 20. From 10 to 350: 340 becomes -20.
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}
// Goes the short way round and does not wrap the result: LerpAngle(350, 10, 1) returns 370, not
// 10.
inline float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}
inline float MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    // Returns target exactly as passed, which may be whole turns away from current + delta. The
    // comparison is strict, so a maxDelta of 0 falls through and leaves current where it is.
    if (-maxDelta < delta && delta < maxDelta) return target;
    // Stepping towards current + delta instead of the raw target keeps the short direction: from
    // 350 to 10 by 5 aims at 370 and gives 355.
    return MoveTowards(current, current + delta, maxDelta);
}

// Hermite interpolation from `from` to `to` (not the edge-based variant).
inline float SmoothStep(float from, float to, float t) {
    // t is a blend position, not a value between from and to. SmoothStep(0, 10, 0.25) eases 0.25
    // to 0.15625 and returns 1.5625; the slope is zero at both ends.
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

// Critically damped spring towards target; never overshoots. velocity is carried between calls.
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // The floor keeps omega finite when smoothTime is zero or negative.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Rational approximation of e^-x, close for small steps: at x = 1 it gives 1 / 2.715 = 0.3683
    // against the true 0.3679. It stays in (0, 1] for x >= 0, so long frames decay instead of
    // blowing up.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTo = target;
    // Limits speed by limiting how far away the target may appear: with maxSpeed 10 and smoothTime
    // 0.5 the spring sees at most 5 units, however distant the real goal.
    const float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    // From here target is the clamped goal. The overshoot test below needs the real one, which is
    // why originalTo was saved first.
    target = current - change;
    // Uses the incoming velocity, so it must be computed before velocity is overwritten on the
    // next line.
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True when the output has reached or crossed the real goal from the side where current
    // started. With the goal above, that means output > originalTo; otherwise it means output <=
    // originalTo.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        // output was just set to originalTo, so velocity becomes zero either way. The deltaTime
        // test matters when a zero-length step begins at the goal: 0 / 0 would put NaN in the
        // caller's velocity and spoil later calls.
        velocity = deltaTime > 0.0f ? (output - originalTo) / deltaTime : 0.0f;
    }
    return output;
}
inline float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                             float deltaTime) {
    // Replaces target with the equivalent angle nearest to current, so the spring takes the short
    // way and its overshoot test compares values on the same turn. The result is not wrapped to
    // 0-360.
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

// sRGB transfer curve, one channel.
float LinearToGammaSpace(float value);
float GammaToLinearSpace(float value);

}  // namespace Mathf

// Declared early so that Vector2::ToVector3 and Vector3::ToVector4 can name their return types;
// their bodies follow once those types are complete.
struct Vector3;
struct Vector4;

// ---------------------------------------------------------------------------------------------------------
struct Vector2 {
    // Default member values still leave an aggregate, which is what lets the functions below
    // return brace lists such as {x, y}.
    float x = 0, y = 0;

    static constexpr Vector2 Zero() { return {0, 0}; }
    static constexpr Vector2 One() { return {1, 1}; }
    static constexpr Vector2 Up() { return {0, 1}; }
    static constexpr Vector2 Down() { return {0, -1}; }
    static constexpr Vector2 Left() { return {-1, 0}; }
    static constexpr Vector2 Right() { return {1, 0}; }

    // There is no range check: every index other than 0 selects y, so keep i to 0 or 1.
    float operator[](int i) const { return i == 0 ? x : y; }
    float& operator[](int i) { return i == 0 ? x : y; }

    // Skips the square root. To test a length against a limit with this, square the limit as well.
    float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Divides by the length only when it exceeds 1e-5; shorter vectors give zero, so a result is
    // not guaranteed to have unit length.
    Vector2 Normalized() const;
    Vector3 ToVector3(float z = 0.0f) const;

    static float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b);
    static Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t);
    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta);
    // Shortens v to maxLength while keeping its direction; vectors already within the limit come
    // back unchanged. maxLength should be zero or more.
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength);
    // Unsigned, in [0, 180].
    static float Angle(const Vector2& from, const Vector2& to);
    // Positive counter-clockwise, in [-180, 180].
    static float SignedAngle(const Vector2& from, const Vector2& to);
    // normal must have unit length, since the formula uses it twice without dividing by its size.
    static Vector2 Reflect(const Vector2& direction, const Vector2& normal);
    // A quarter turn counter-clockwise at the same length: (1, 0) becomes (0, 1).
    static Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    static Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    // Picks each component separately, so the result can be neither input: (1, 5) and (3, 2) give
    // (1, 2). Paired with Max, this yields the corners of an enclosing box.
    static Vector2 Min(const Vector2& a, const Vector2& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
    }
    static Vector2 Max(const Vector2& a, const Vector2& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
    }
    static Vector2 SmoothDamp(const Vector2& current, const Vector2& target, Vector2& velocity,
                              float smoothTime, float maxSpeed, float deltaTime);
};

inline Vector2 operator+(const Vector2& a, const Vector2& b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vector2 operator-(const Vector2& a, const Vector2& b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vector2 operator-(const Vector2& v) {
    return {-v.x, -v.y};
}
inline Vector2 operator*(const Vector2& v, float d) {
    return {v.x * d, v.y * d};
}
inline Vector2 operator*(float d, const Vector2& v) {
    return {v.x * d, v.y * d};
}
// Does not test d; dividing by zero gives infinities or NaN. Callers with a possibly zero divisor
// check first, as Normalized does.
inline Vector2 operator/(const Vector2& v, float d) {
    return {v.x / d, v.y / d};
}
// The sum is built as a separate value before it is assigned, so a += a is fine even though both
// sides are the same object.
inline Vector2& operator+=(Vector2& a, const Vector2& b) {
    return a = a + b;
}
inline Vector2& operator-=(Vector2& a, const Vector2& b) {
    return a = a - b;
}
inline Vector2& operator*=(Vector2& v, float d) {
    return v = v * d;
}
inline Vector2& operator/=(Vector2& v, float d) {
    return v = v / d;
}
// Exact comparison: results that differ only by rounding are unequal, and a vector holding NaN is
// not equal to itself. Use Equals for computed values.
inline bool operator==(const Vector2& a, const Vector2& b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const Vector2& a, const Vector2& b) {
    return !(a == b);
}

// ---------------------------------------------------------------------------------------------------------
struct Vector3 {
    float x = 0, y = 0, z = 0;

    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Down() { return {0, -1, 0}; }
    static constexpr Vector3 Left() { return {-1, 0, 0}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    static constexpr Vector3 Back() { return {0, 0, -1}; }

    // Index 0 is x, 1 is y, and every other value falls through to z without a check.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    float SqrMagnitude() const { return x * x + y * y + z * z; }
    // Squaring happens in float, so components beyond roughly 1.8e19 overflow to infinity before
    // the root is taken.
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Zero for vectors shorter than 1e-5.
    Vector3 Normalized() const;
    Vector2 ToVector2() const { return {x, y}; }
    Vector4 ToVector4(float w = 0.0f) const;

    static Vector3 Normalize(const Vector3& v) { return v.Normalized(); }
    static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Perpendicular to both inputs, with Right x Up = Forward. Swapping the arguments flips the
    // sign, and parallel or zero inputs give the zero vector.
    static Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(const Vector3& a, const Vector3& b);
    static Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t);
    static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength);
    // Unsigned, in [0, 180].
    static float Angle(const Vector3& from, const Vector3& to);
    // Angle signed by which side of axis the turn from -> to lies on (clockwise about axis is positive).
    static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
    // onNormal may have any length; only its direction affects the result.
    static Vector3 Project(const Vector3& v, const Vector3& onNormal);
    // Removes the part of v along planeNormal, so this result plus Project(v, planeNormal) adds up
    // to v again, apart from rounding.
    static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
    // Assumes a unit normal: one of length 2 would make the subtracted part four times too large.
    static Vector3 Reflect(const Vector3& direction, const Vector3& normal);
    static Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Min(const Vector3& a, const Vector3& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static Vector3 Max(const Vector3& a, const Vector3& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity,
                              float smoothTime, float maxSpeed, float deltaTime);
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator-(const Vector3& v) {
    return {-v.x, -v.y, -v.z};
}
inline Vector3 operator*(const Vector3& v, float d) {
    return {v.x * d, v.y * d, v.z * d};
}
inline Vector3 operator*(float d, const Vector3& v) {
    return {v.x * d, v.y * d, v.z * d};
}
inline Vector3 operator/(const Vector3& v, float d) {
    return {v.x / d, v.y / d, v.z / d};
}
inline Vector3& operator+=(Vector3& a, const Vector3& b) {
    return a = a + b;
}
inline Vector3& operator-=(Vector3& a, const Vector3& b) {
    return a = a - b;
}
inline Vector3& operator*=(Vector3& v, float d) {
    return v = v * d;
}
inline Vector3& operator/=(Vector3& v, float d) {
    return v = v / d;
}
inline bool operator==(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const Vector3& a, const Vector3& b) {
    return !(a == b);
}

// ---------------------------------------------------------------------------------------------------------
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    static constexpr Vector4 Zero() { return {0, 0, 0, 0}; }
    static constexpr Vector4 One() { return {1, 1, 1, 1}; }

    // Index 3 and any other value outside 0 to 2 select w.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    Vector4 Normalized() const;
    // Drops w without dividing by it, so it does not turn a homogeneous clip-space position into a
    // 3D point.
    Vector3 ToVector3() const { return {x, y, z}; }

    static float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float Distance(const Vector4& a, const Vector4& b);
    static Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t);
    static Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta);
    static Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    static Vector4 Min(const Vector4& a, const Vector4& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
    }
    static Vector4 Max(const Vector4& a, const Vector4& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
    }
};

inline Vector4 operator+(const Vector4& a, const Vector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vector4 operator-(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector4 operator-(const Vector4& v) {
    return {-v.x, -v.y, -v.z, -v.w};
}
inline Vector4 operator*(const Vector4& v, float d) {
    return {v.x * d, v.y * d, v.z * d, v.w * d};
}
inline Vector4 operator*(float d, const Vector4& v) {
    return {v.x * d, v.y * d, v.z * d, v.w * d};
}
inline Vector4 operator/(const Vector4& v, float d) {
    return {v.x / d, v.y / d, v.z / d, v.w / d};
}
inline Vector4& operator+=(Vector4& a, const Vector4& b) {
    return a = a + b;
}
inline Vector4& operator-=(Vector4& a, const Vector4& b) {
    return a = a - b;
}
inline Vector4& operator*=(Vector4& v, float d) {
    return v = v * d;
}
inline Vector4& operator/=(Vector4& v, float d) {
    return v = v / d;
}
inline bool operator==(const Vector4& a, const Vector4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool operator!=(const Vector4& a, const Vector4& b) {
    return !(a == b);
}

// Vector members that need the full types above.
namespace detail {
// Compared with plain lengths, not squared ones. The Normalized functions of all three vector
// types and Quaternion::AngleAxis share it, so changing it moves the point at which each of them
// gives up on a short input.
inline constexpr float kNormalizeEpsilon = 1e-5f;
// The Angle functions compare this with the product of the two vector lengths. It is far smaller
// than kNormalizeEpsilon, so vectors too short to normalise can still yield an angle.
inline constexpr float kAngleEpsilonSqr = 1e-15f;
}  // namespace detail

inline Vector2 Vector2::Normalized() const {
    const float mag = Magnitude();
    // For (3, 4) the length is 5 and the result (0.6, 0.8). The strict test sends a length of
    // exactly 1e-5, and also NaN, to zero.
    return mag > detail::kNormalizeEpsilon ? *this / mag : Zero();
}
inline Vector3 Vector2::ToVector3(float zValue) const {
    return {x, y, zValue};
}
inline float Vector2::Distance(const Vector2& a, const Vector2& b) {
    return (a - b).Magnitude();
}
inline Vector2 Vector2::LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
inline Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
    const Vector2 to = target - current;
    const float sqrDist = to.SqrMagnitude();
    // Testing for zero distance protects the division below. The sign test is needed because
    // squaring loses it: a delta of -5 squares to 25 and would otherwise snap to a target 3 units
    // away instead of moving away from it.
    if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    // Unit direction times step: from (0, 0) to (6, 8) with a step of 5, the distance is 10, the
    // direction (0.6, 0.8) and the result (3, 4).
    return current + to / std::sqrt(sqrDist) * maxDistanceDelta;
}
inline Vector2 Vector2::ClampMagnitude(const Vector2& v, float maxLength) {
    const float sqrMag = v.SqrMagnitude();
    // The root is taken only when shortening is needed: (6, 8) limited to 5 becomes (0.6, 0.8) * 5
    // = (3, 4). A zero vector never gets here, because 0 is not greater than a square.
    if (sqrMag > maxLength * maxLength) return v / std::sqrt(sqrMag) * maxLength;
    return v;
}
inline float Vector2::Angle(const Vector2& from, const Vector2& to) {
    // One root of the multiplied squares equals the product of both lengths, which saves a second
    // root.
    const float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < detail::kAngleEpsilonSqr) return 0.0f;
    // Rounding can push the ratio for parallel vectors slightly past 1, where acos returns NaN;
    // the clamp prevents that.
    return std::acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}
inline float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
    // The sign comes from the 2D cross product: (1, 0) to (0, 1) gives 1 and so +90. When it is
    // zero, as for exactly opposite vectors, Sign counts it as positive and the result is +180.
    return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
}
inline Vector2 Vector2::Reflect(const Vector2& direction, const Vector2& normal) {
    // Subtracts the part along the normal twice, once to cancel it and once to reverse it: (1, -1)
    // against normal (0, 1) becomes (1, 1).
    return direction - 2.0f * Dot(normal, direction) * normal;
}

inline Vector3 Vector3::Normalized() const {
    const float mag = Magnitude();
    return mag > detail::kNormalizeEpsilon ? *this / mag : Zero();
}
inline Vector4 Vector3::ToVector4(float wValue) const {
    return {x, y, z, wValue};
}
inline float Vector3::Distance(const Vector3& a, const Vector3& b) {
    return (a - b).Magnitude();
}
inline Vector3 Vector3::LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    const Vector3 to = target - current;
    const float sqrDist = to.SqrMagnitude();
    // Same two conditions as the 2D version: the zero test keeps the division valid, and the sign
    // test stops a negative step from being read as a positive one after squaring.
    if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + to / std::sqrt(sqrDist) * maxDistanceDelta;
}
inline Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
    const float sqrMag = v.SqrMagnitude();
    if (sqrMag > maxLength * maxLength) return v / std::sqrt(sqrMag) * maxLength;
    return v;
}
inline float Vector3::Angle(const Vector3& from, const Vector3& to) {
    const float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    // A zero-length input has no direction, so the angle is reported as 0 instead of dividing by
    // zero.
    if (denominator < detail::kAngleEpsilonSqr) return 0.0f;
    return std::acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}
inline float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    // Only the sign of the dot product is used, so axis needs no particular length. Forward to
    // Right about Up has the cross product (0, 1, 0) and gives +90. If the turn lies in a plane
    // containing the axis, the dot product is 0 and the angle stays positive.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}
inline Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
    const float sqrMag = Dot(onNormal, onNormal);
    // Epsilon is the smallest positive float, so only a squared length of exactly zero passes this
    // test, including one that underflowed to zero.
    if (sqrMag < Mathf::Epsilon) return Zero();
    // Dividing by the squared length cancels the size of onNormal: projecting (3, 4, 0) on (2, 0,
    // 0) scales it by 6 / 4 = 1.5 and gives (3, 0, 0).
    return onNormal * (Dot(v, onNormal) / sqrMag);
}
inline Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    const float sqrMag = Dot(planeNormal, planeNormal);
    // A zero normal defines no plane, so there is nothing to remove and v is returned as it came.
    if (sqrMag < Mathf::Epsilon) return v;
    return v - planeNormal * (Dot(v, planeNormal) / sqrMag);
}
inline Vector3 Vector3::Reflect(const Vector3& direction, const Vector3& normal) {
    return direction - 2.0f * Dot(normal, direction) * normal;
}

inline Vector4 Vector4::Normalized() const {
    const float mag = Magnitude();
    // w counts towards the length like the other components; this is not a division by w.
    return mag > detail::kNormalizeEpsilon ? *this / mag : Zero();
}
inline float Vector4::Distance(const Vector4& a, const Vector4& b) {
    return (a - b).Magnitude();
}
inline Vector4 Vector4::LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
inline Vector4 Vector4::MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta) {
    const Vector4 to = target - current;
    const float sqrDist = to.SqrMagnitude();
    // The distance spans all four components, so a difference in w uses up part of the step as
    // well.
    if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + to / std::sqrt(sqrDist) * maxDistanceDelta;
}

// ---------------------------------------------------------------------------------------------------------
// Rotation. Operations assume a unit quaternion unless they say otherwise; Normalize raw input first.
struct Quaternion {
    // w starts at 1, so a default-constructed quaternion is the identity rotation, not four zeros.
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }

    // Degrees; applied Z first, then X, then Y.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(const Vector3& euler) { return Euler(euler.x, euler.y, euler.z); }
    // Inverse of Euler (input normalised first); each angle in [0, 360). At x = +-90 the z part is folded
    // into y.
    Vector3 EulerAngles() const;

    // The axis may have any length, since it is normalised as part of the calculation. One shorter
    // than 1e-5 gives identity.
    static Quaternion AngleAxis(float degrees, const Vector3& axis);
    void ToAngleAxis(float& degrees, Vector3& axis) const;
    // Rotation whose forward (Z) is `forward` and whose up is as close to `up` as possible. Zero forward
    // gives identity; forward parallel to up falls back to the shortest turn from Z.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::Up());
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);

    // True inverse (conjugate over squared norm); zero input gives identity.
    static Quaternion Inverse(const Quaternion& q);
    // Zero input gives identity.
    Quaternion Normalized() const;
    static Quaternion Normalize(const Quaternion& q) { return q.Normalized(); }
    // For unit quaternions this is the cosine of half the angle between the rotations, up to sign.
    // A negative value means the two lie in opposite halves, where negating one keeps its rotation
    // but brings it nearer to the other.
    static float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Degrees between two rotations, in [0, 180].
    static float Angle(const Quaternion& a, const Quaternion& b);

    // All interpolations take the shorter way round.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
};

// Composition: (a * b) applies b first, then a.
inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    // Hamilton product, so the order of operands matters. Unit inputs give a unit result only up
    // to rounding; renormalise a rotation built up over many multiplications before the error
    // shows as scaling.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Multiplies on the right, so b acts before the rotation a already held. To apply a new rotation
// afterwards, write a = b * a.
inline Quaternion& operator*=(Quaternion& a, const Quaternion& b) {
    return a = a * b;
}

// Expands q into the rows of its 3x3 rotation matrix and multiplies p by them. This holds only for
// unit q, since no length is divided out. A quarter turn about Y has y = w = 0.7071, so wy = yy =
// 1 and Forward (0, 0, 1) becomes Right (1, 0, 0).
inline Vector3 operator*(const Quaternion& q, const Vector3& p) {
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return {(1.0f - (yy + zz)) * p.x + (xy - wz) * p.y + (xz + wy) * p.z,
            (xy + wz) * p.x + (1.0f - (xx + zz)) * p.y + (yz - wx) * p.z,
            (xz - wy) * p.x + (yz + wx) * p.y + (1.0f - (xx + yy)) * p.z};
}

// Compares the stored numbers, so q and -q are unequal even though they describe the same
// rotation.
inline bool operator==(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool operator!=(const Quaternion& a, const Quaternion& b) {
    return !(a == b);
}

inline Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
    const float mag = axis.Magnitude();
    if (mag < detail::kNormalizeEpsilon) return Identity();
    // Quaternions store the sine and cosine of half the angle, hence the factor 0.5 besides the
    // conversion to radians.
    const float half = degrees * Mathf::Deg2Rad * 0.5f;
    // Dividing by the axis length here normalises it in the same step: 180 degrees about (0, 2, 0)
    // gives s = 1 / 2, so y = 1 and w is about 0.
    const float s = std::sin(half) / mag;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}
inline Quaternion Quaternion::Normalized() const {
    const float mag = std::sqrt(Dot(*this, *this));
    // In effect true only for a length of exactly zero, so very small quaternions are still scaled
    // up as long as their squares do not underflow.
    if (mag < Mathf::Epsilon) return Identity();
    return {x / mag, y / mag, z / mag, w / mag};
}
inline Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float sqrNorm = Dot(q, q);
    if (sqrNorm == 0.0f) return Identity();
    // Dividing by the squared length is what makes this correct for non-unit input: (0, 0, 0, 2)
    // inverts to w = 2 / 4 = 0.5, and the product of the two is identity.
    return {-q.x / sqrNorm, -q.y / sqrNorm, -q.z / sqrNorm, q.w / sqrNorm};
}

// ---------------------------------------------------------------------------------------------------------
struct Color32;

// Linear floats, usually in [0, 1] (HDR values may exceed 1).
struct Color {
    // Alpha starts at 1, so a default colour is opaque black; Clear() is the fully transparent
    // one.
    float r = 0, g = 0, b = 0, a = 1;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    // Not the pure (1, 1, 0): the green and blue values correspond to 235 and 4 on the byte scale.
    static constexpr Color Yellow() { return {1, 0.921568632f, 0.0156862754f, 1}; }
    static constexpr Color Cyan() { return {0, 1, 1, 1}; }
    static constexpr Color Magenta() { return {1, 0, 1, 1}; }
    static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color Grey() { return Gray(); }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }

    // Alpha is left out, so opaque black reports 0.
    float MaxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
    // Channels clamped to [0, 1], then rounded to the nearest step of 1/255.
    Color32 ToColor32() const;
    static Color FromColor32(const Color32& c);

    static Color LerpUnclamped(const Color& a, const Color& b, float t) {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    static Color Lerp(const Color& a, const Color& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }

    // sRGB curve on r, g, b; alpha unchanged.
    static Color LinearToGamma(const Color& c);
    static Color GammaToLinear(const Color& c);

    // h, s, v in [0, 1]; alpha 1. With hdr false the channels are clamped to [0, 1].
    static Color HSVToRGB(float h, float s, float v, bool hdr = true);
    static void RGBToHSV(const Color& rgb, float& h, float& s, float& v);
};

// Arithmetic includes alpha: adding two opaque colours gives alpha 2, which stays that way until
// something clamps it, such as ToColor32.
inline Color operator+(const Color& a, const Color& b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline Color operator-(const Color& a, const Color& b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}
// Multiplies channel by channel, as in tinting: opaque white leaves the other colour unchanged,
// and black clears its red, green and blue.
inline Color operator*(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
// Alpha is scaled too, so halving an opaque colour also makes it half transparent. Restore a
// afterwards if only the brightness should change.
inline Color operator*(const Color& c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a * f};
}
inline Color operator*(float f, const Color& c) {
    return c * f;
}
inline Color operator/(const Color& c, float f) {
    return {c.r / f, c.g / f, c.b / f, c.a / f};
}
inline bool operator==(const Color& a, const Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline bool operator!=(const Color& a, const Color& b) {
    return !(a == b);
}

// Byte-per-channel form of Color, opaque black by default. Both conversions forward to Color,
// which owns the scaling by 255 and the rounding. Going to bytes loses precision and values above
// 1, whereas bytes turned into floats and back return unchanged.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    Color ToColor() const { return Color::FromColor32(*this); }
    static Color32 FromColor(const Color& c) { return c.ToColor32(); }
};

inline bool operator==(const Color32& a, const Color32& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline bool operator!=(const Color32& a, const Color32& b) {
    return !(a == b);
}

inline Color32 Color::ToColor32() const {
    auto channel = [](float f) {
        // Clamping comes first because converting a float beyond the byte range is undefined; an
        // HDR value of 1.5 becomes 255. Round sends halves to the even neighbour, so 0.5 * 255 =
        // 127.5 becomes 128.
        return static_cast<std::uint8_t>(Mathf::Round(Mathf::Clamp01(f) * 255.0f));
    };
    return {channel(r), channel(g), channel(b), channel(a)};
}
inline Color Color::FromColor32(const Color32& c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// ---------------------------------------------------------------------------------------------------------
// 4x4 matrix acting on column vectors, stored column-major: m[column * 4 + row]. Default is all zeros.
struct Matrix4x4 {
    // Each group of four is one column, so the translation sits at indices 12 to 14. Code that
    // fills m directly from row-ordered data must transpose it.
    float m[16] = {};

    // row and column run from 0 to 3 and are not checked. Row 1 of column 3 is m[13], the y
    // translation.
    float operator()(int row, int column) const { return m[column * 4 + row]; }
    float& operator()(int row, int column) { return m[column * 4 + row]; }

    static Matrix4x4 Zero() { return {}; }
    static Matrix4x4 Identity();
    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& v);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& v);
    // OpenGL-style clip space (view looks down -Z, depth to [-1, 1]).
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    float Determinant() const;
    // All zeros when the matrix is singular.
    Matrix4x4 Inverse() const;
    Matrix4x4 Transpose() const;
    static Matrix4x4 Inverse(const Matrix4x4& matrix) { return matrix.Inverse(); }
    static Matrix4x4 Transpose(const Matrix4x4& matrix) { return matrix.Transpose(); }

    // A column is four neighbouring elements, while a row takes every fourth one, which is why
    // GetRow steps by 4.
    Vector4 GetColumn(int i) const { return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]}; }
    Vector4 GetRow(int i) const { return {m[i], m[4 + i], m[8 + i], m[12 + i]}; }
    void SetColumn(int i, const Vector4& v);
    void SetRow(int i, const Vector4& v);
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    // Rotation part with any scale divided out.
    Quaternion Rotation() const;

    // Full projective transform (divides by w).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform: ignores the bottom row.
    Vector3 MultiplyPoint3x4(const Vector3& p) const {
        // Leaves out the division by w, so it gives the complete transform only when the bottom
        // row is (0, 0, 0, 1). Use MultiplyPoint for projections.
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Direction: ignores translation.
    Vector3 MultiplyVector(const Vector3& v) const {
        // Rotation and scale still apply, so a unit vector may come back with another length.
        // Surface normals under non-uniform scale need the inverse transpose instead.
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }
};

// With column vectors the right-hand matrix acts first, so a parent transform goes on the left of
// its child's.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, const Vector4& v);
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) {
    return !(a == b);
}

// ---------------------------------------------------------------------------------------------------------
struct Ray {
    Vector3 origin;
    // Only the two-argument constructor normalises. Code that writes this field directly must
    // supply a unit vector, or distances along the ray stop matching world units.
    Vector3 direction = Vector3::Forward();

    Ray() = default;
    // direction is normalised (zero stays zero).
    Ray(const Vector3& rayOrigin, const Vector3& rayDirection)
        : origin(rayOrigin), direction(rayDirection.Normalized()) {}

    // distance is a true length because direction has unit length; negative values give points
    // behind the origin.
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Axis-aligned rectangle; (x, y) is the minimum corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    // The corners are not sorted. If a maximum is below its minimum, the size becomes negative and
    // Contains is false for every point.
    static Rect MinMaxRect(float xMin, float yMin, float xMax, float yMax) {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }

    float XMin() const { return x; }
    float YMin() const { return y; }
    // Derived from position plus size, so changing x moves both edges and keeps the width.
    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    Vector2 Position() const { return {x, y}; }
    Vector2 Size() const { return {width, height}; }
    Vector2 Center() const { return {x + width / 2.0f, y + height / 2.0f}; }
    Vector2 Min() const { return {XMin(), YMin()}; }
    Vector2 Max() const { return {XMax(), YMax()}; }

    // Half-open: the minimum edges are inside, the maximum edges are not.
    bool Contains(const Vector2& p) const {
        // Leaving out the maximum edges gives a point on a shared border to one rectangle only:
        // with spans 0-10 and 10-20, x = 10 belongs to the second.
        return p.x >= XMin() && p.x < XMax() && p.y >= YMin() && p.y < YMax();
    }
    // Strict comparisons mean that rectangles which merely touch do not overlap: spans 0-10 and
    // 10-20 fail because 10 < 10 is false.
    bool Overlaps(const Rect& o) const {
        return o.XMax() > XMin() && o.XMin() < XMax() && o.YMax() > YMin() && o.YMin() < YMax();
    }
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rect& a, const Rect& b) {
    return !(a == b);
}

// Axis-aligned box: centre and half-size.
struct Bounds {
    // A default Bounds is a zero-size box at the origin, not an empty one. Encapsulating points
    // into it keeps the origin inside, so start from the first point when that is unwanted.
    Vector3 center;
    Vector3 extents;

    static Bounds FromCenterSize(const Vector3& c, const Vector3& size) { return {c, size * 0.5f}; }
    // min must not exceed max on any axis; otherwise that extent turns negative and Contains
    // rejects every point.
    static Bounds FromMinMax(const Vector3& min, const Vector3& max) {
        return {(max + min) * 0.5f, (max - min) * 0.5f};
    }

    Vector3 Size() const { return extents * 2.0f; }
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    void SetMinMax(const Vector3& min, const Vector3& max) { *this = FromMinMax(min, max); }

    // Faces count as inside.
    bool Contains(const Vector3& p) const {
        const Vector3 lo = Min(), hi = Max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    // Both new corners are worked out before the box is overwritten. A box of extents 1 around the
    // origin that takes in (5, 0, 0) spans -1 to 5 on x, so its centre moves to 2 and its x extent
    // becomes 3.
    void Encapsulate(const Vector3& p) { SetMinMax(Vector3::Min(Min(), p), Vector3::Max(Max(), p)); }
    void Encapsulate(const Bounds& b) {
        // Two opposite corners are enough because both boxes are axis-aligned.
        Encapsulate(b.Min());
        Encapsulate(b.Max());
    }
    // Grows the size (not the extents) by amount.
    void Expand(float amount) { extents += Vector3::One() * (amount * 0.5f); }
    // The boxes meet only if their ranges meet on all three axes. Touching faces count, unlike in
    // Rect::Overlaps.
    bool Intersects(const Bounds& b) const {
        const Vector3 lo = Min(), hi = Max(), blo = b.Min(), bhi = b.Max();
        return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z &&
               hi.z >= blo.z;
    }
    // Clamps each axis to the box, so a point already inside is returned unchanged and SqrDistance
    // gives 0 for it.
    Vector3 ClosestPoint(const Vector3& p) const { return Vector3::Min(Vector3::Max(p, Min()), Max()); }
    float SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).SqrMagnitude(); }

    // distance is where the ray enters the box along its direction; it is negative when the origin lies
    // inside. False when the box is behind the ray or missed.
    bool IntersectRay(const Ray& ray, float& distance) const;
    // For callers that need only hit or miss; the entry distance is computed all the same and
    // discarded.
    bool IntersectRay(const Ray& ray) const {
        float ignored = 0.0f;
        return IntersectRay(ray, ignored);
    }
};

inline bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
inline bool operator!=(const Bounds& a, const Bounds& b) {
    return !(a == b);
}

// Points p with Dot(normal, p) + distance == 0; normal is unit length.
struct Plane {
    // The default plane is the horizontal one through the origin, with its positive side upwards.
    Vector3 normal = Vector3::Up();
    // Equals the signed distance of the origin from the plane, so it is negative when the plane
    // lies on the side the normal points to.
    float distance = 0;

    Plane() = default;
    // The distance initialiser reads the member normal, already normalised, because normal is
    // declared before distance; swapping the fields would break this. Normal (0, 2, 0) through (0,
    // 3, 0) stores Up and -3, so (0, 5, 0) is at distance 5 - 3 = 2.
    Plane(const Vector3& inNormal, const Vector3& inPoint)
        : normal(inNormal.Normalized()), distance(-Vector3::Dot(normal, inPoint)) {}
    // d is stored as given while the normal is rescaled, so it must already be the offset that
    // belongs to the unit normal.
    Plane(const Vector3& inNormal, float d) : normal(inNormal.Normalized()), distance(d) {}
    // Normal follows the winding a -> b -> c (left-handed: clockwise seen from the front).
    static Plane FromPoints(const Vector3& a, const Vector3& b, const Vector3& c) {
        // Collinear or coinciding points have a zero cross product, which leaves a zero normal;
        // GetDistanceToPoint then returns 0 for every finite point.
        return Plane(Vector3::Cross(b - a, c - a), a);
    }

    float GetDistanceToPoint(const Vector3& p) const { return Vector3::Dot(normal, p) + distance; }
    // Points exactly on the plane count as being on the negative side.
    bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0.0f; }
    // The signed distance makes this work from either side: a point below the plane has a negative
    // distance, so subtracting moves it up.
    Vector3 ClosestPointOnPlane(const Vector3& p) const { return p - normal * GetDistanceToPoint(p); }
    // enter is the distance along the ray; false (enter 0) when parallel, false with a negative enter when
    // the plane is behind the ray.
    bool Raycast(const Ray& ray, float& enter) const;
};

// ---------------------------------------------------------------------------------------------------------
// Approximate comparisons, component by component. Without a tolerance they use Mathf::Approximately (a
// relative tolerance of 1e-6, so values near zero must match almost exactly); with one, an absolute bound.
inline bool Equals(const Vector2& a, const Vector2& b) {
    // Each component has its own tolerance based on its own size, so a large x does not excuse a
    // mismatch in a small y: 0 against 1e-7 fails.
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y);
}
inline bool Equals(const Vector3& a, const Vector3& b) {
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y) && Mathf::Approximately(a.z, b.z);
}
inline bool Equals(const Vector4& a, const Vector4& b) {
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y) &&
           Mathf::Approximately(a.z, b.z) && Mathf::Approximately(a.w, b.w);
}
inline bool Equals(const Quaternion& a, const Quaternion& b) {
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y) &&
           Mathf::Approximately(a.z, b.z) && Mathf::Approximately(a.w, b.w);
}
inline bool Equals(const Color& a, const Color& b) {
    return Mathf::Approximately(a.r, b.r) && Mathf::Approximately(a.g, b.g) &&
           Mathf::Approximately(a.b, b.b) && Mathf::Approximately(a.a, b.a);
}
// The bound is inclusive, so a tolerance of 0 still accepts finite components that match exactly.
// It applies per axis, so the distance between two matching vectors can exceed it.
inline bool Equals(const Vector2& a, const Vector2& b, float tolerance) {
    return Mathf::Abs(a.x - b.x) <= tolerance && Mathf::Abs(a.y - b.y) <= tolerance;
}
inline bool Equals(const Vector3& a, const Vector3& b, float tolerance) {
    return Mathf::Abs(a.x - b.x) <= tolerance && Mathf::Abs(a.y - b.y) <= tolerance &&
           Mathf::Abs(a.z - b.z) <= tolerance;
}
inline bool Equals(const Vector4& a, const Vector4& b, float tolerance) {
    return Mathf::Abs(a.x - b.x) <= tolerance && Mathf::Abs(a.y - b.y) <= tolerance &&
           Mathf::Abs(a.z - b.z) <= tolerance && Mathf::Abs(a.w - b.w) <= tolerance;
}
// Component-wise: q and -q (the same rotation) are not equal here; compare with Quaternion::Angle for that.
inline bool Equals(const Quaternion& a, const Quaternion& b, float tolerance) {
    return Mathf::Abs(a.x - b.x) <= tolerance && Mathf::Abs(a.y - b.y) <= tolerance &&
           Mathf::Abs(a.z - b.z) <= tolerance && Mathf::Abs(a.w - b.w) <= tolerance;
}
// Alpha is held to the same bound as the colour channels. One byte step is about 0.0039, so a
// tolerance of 0.004 accepts neighbouring Color32 values.
inline bool Equals(const Color& a, const Color& b, float tolerance) {
    return Mathf::Abs(a.r - b.r) <= tolerance && Mathf::Abs(a.g - b.g) <= tolerance &&
           Mathf::Abs(a.b - b.b) <= tolerance && Mathf::Abs(a.a - b.a) <= tolerance;
}

}  // namespace engine
