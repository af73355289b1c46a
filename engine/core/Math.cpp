/*
 * Does the heavier arithmetic for damped motion, rotations, colours, matrices and ray tests.
 * Matrices act on column vectors and are stored column by column, so element (row, col) sits at
 * m[row + 4 * col]. Rotations derived from directions or matrices first become a double-precision
 * Basis, which BasisToQuaternion turns into a unit quaternion. RotateTowards goes through
 * SlerpUnclamped, which hands nearby rotations to LerpUnclamped. Nothing is remembered between
 * calls: state that must persist, such as the damping velocity, belongs to the caller.
 */
#include "engine/core/Math.h"

#include <utility>

namespace engine {

namespace {

// Row-major 3x3 rotation matrix in double: the conversions below lose less precision this way.
struct Basis {
    double r[3][3];
};

// Expects orthonormal columns. Whichever branch runs, the component found by square root is a
// large one, because the other three are divided by it; always starting from w would divide by
// nearly 0 for half turns. The final normalisation removes leftover rounding error.
Quaternion BasisToQuaternion(const Basis& b) {
    const auto& m = b.r;
    double q[4];  // x, y, z, w
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0) {
        double s = std::sqrt(trace + 1.0);
        q[3] = 0.5 * s;
        s = 0.5 / s;
        q[0] = (m[2][1] - m[1][2]) * s;
        q[1] = (m[0][2] - m[2][0]) * s;
        q[2] = (m[1][0] - m[0][1]) * s;
    } else {
        // Starts from the largest diagonal entry, with j and k following i cyclically so that one
        // set of formulas serves all three axes. A half turn about y has the diagonal (-1, 1, -1):
        // the trace is -1, i is 1, s is sqrt(4) = 2, and the result is (0, 1, 0, 0).
        int i = 0;
        if (m[1][1] > m[0][0]) i = 1;
        if (m[2][2] > m[i][i]) i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        double s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0);
        q[i] = 0.5 * s;
        s = 0.5 / s;
        q[3] = (m[k][j] - m[j][k]) * s;
        q[j] = (m[j][i] + m[i][j]) * s;
        q[k] = (m[k][i] + m[i][k]) * s;
    }
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {static_cast<float>(q[0] / norm), static_cast<float>(q[1] / norm), static_cast<float>(q[2] / norm),
            static_cast<float>(q[3] / norm)};
}

// Degrees from atan2 in [-180, 180] to [0, 360). Results a hair below zero (within 1e-4 rad, rounding noise
// of the conversion) read as 0 rather than as almost 360.
float PositiveDegrees(double radians) {
    // The 1e-4 rad tolerance is about 0.0057 degrees: -0.001 reads as 0, while -90 reads as 270.
    constexpr double kFlip = 0.0001 * 180.0 / 3.14159265358979323846;
    double deg = radians * (180.0 / 3.14159265358979323846);
    if (deg < -kFlip) deg += 360.0;
    if (deg < 0.0) deg = 0.0;
    const float result = static_cast<float>(deg);
    return result >= 360.0f ? 0.0f : result;
}

// Moves current towards target like a critically damped spring, updating velocity in place for the
// next call. N is the number of components of V. From rest at 0 towards 10, with smoothTime 1 and
// deltaTime 0.1, omega is 2, exp is about 0.819 and temp is -2, so velocity becomes about 3.28 and
// the output about 0.17. A deltaTime of 0 leaves position and velocity as they were, up to
// rounding.
template <typename V, int N>
V SmoothDampVector(const V& current, V target, V& velocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
    // The floor keeps omega finite when smoothTime is zero or negative.
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Polynomial approximation of e^-x, which stays between 0 and 1 for any x >= 0, so a long
    // frame cannot make the spring diverge.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    V change = current - target;
    const V originalTo = target;
    const float maxChange = maxSpeed * smoothTime;
    const float sqrMag = change.SqrMagnitude();
    if (sqrMag > maxChange * maxChange) change = change / std::sqrt(sqrMag) * maxChange;
    // The spring aims at this nearer point when the speed limit has shortened change; the real
    // target stays in originalTo for the overshoot test.
    target = current - change;
    V output;
    float overshoot = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float temp = (velocity[i] + omega * change[i]) * deltaTime;
        // temp has to be taken from the old velocity before this line overwrites it, since the
        // output below uses it too.
        velocity[i] = (velocity[i] - omega * temp) * exp;
        output[i] = target[i] + (change[i] + temp) * exp;
        overshoot += (originalTo[i] - current[i]) * (output[i] - originalTo[i]);
    }
    // The sum is a dot product over all components, positive once the output lies beyond the
    // target as seen from current. The step then ends exactly on the target with its velocity
    // reset, so the motion does not swing back.
    if (overshoot > 0.0f) {
        output = originalTo;
        velocity = V{};
    }
    return output;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
float Mathf::LinearToGammaSpace(float value) {
    // Follows the piecewise sRGB curve up to 1 and a plain power of 1/2.2 above it, for HDR
    // values. Negative input becomes 0, which also keeps it away from pow. Exactly 1 is answered
    // directly, so white does not pick up rounding error.
    if (value <= 0.0f) return 0.0f;
    if (value <= 0.0031308f) return 12.92f * value;
    if (value < 1.0f) return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f) return 1.0f;
    return std::pow(value, 0.45454545f);
}

float Mathf::GammaToLinearSpace(float value) {
    // The linear segment also takes negative input, which therefore stays negative here, whereas
    // LinearToGammaSpace returns 0 for it.
    if (value <= 0.04045f) return value / 12.92f;
    if (value < 1.0f) return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f) return 1.0f;
    return std::pow(value, 2.2f);
}

// The caller keeps velocity and passes the same variable back on each step; resetting it between
// steps would make the motion start from rest every time.
Vector2 Vector2::SmoothDamp(const Vector2& current, const Vector2& target, Vector2& velocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
    return SmoothDampVector<Vector2, 2>(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
    return SmoothDampVector<Vector3, 3>(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

// ---------------------------------------------------------------------------------------------------------
Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // Closed form of AngleAxis(y, Up) * AngleAxis(x, Right) * AngleAxis(z, Forward).
    const float hx = xDeg * Mathf::Deg2Rad * 0.5f;
    const float hy = yDeg * Mathf::Deg2Rad * 0.5f;
    const float hz = zDeg * Mathf::Deg2Rad * 0.5f;
    const float sx = std::sin(hx), cx = std::cos(hx);
    const float sy = std::sin(hy), cy = std::cos(hy);
    const float sz = std::sin(hz), cz = std::cos(hz);
    // Applied to a vector, the product turns about z first, then x, then y. With only y = 90, sy
    // and cy are both about 0.707 and the result is (0, 0.707, 0, 0.707).
    return {cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
            cy * cx * cz + sy * sx * sz};
}

// Undoes Euler, though not always with the angles that went in: x is confined to -90..90 before
// wrapping, so the values returned for it lie in 0..90 or 270..360. Euler(100, 0, 0), for
// instance, comes back as about (80, 180, 180), which is the same rotation.
Vector3 Quaternion::EulerAngles() const {
    const Quaternion q = Normalized();
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // The rotation matrix is Ry * Rx * Rz; only the entries the decomposition needs.
    const double m00 = 1.0 - 2.0 * (y * y + z * z);
    const double m02 = 2.0 * (x * z + w * y);
    const double m10 = 2.0 * (x * y + w * z);
    const double m11 = 1.0 - 2.0 * (x * x + z * z);
    const double m12 = 2.0 * (y * z - w * x);
    const double m20 = 2.0 * (x * z - w * y);
    const double m22 = 1.0 - 2.0 * (x * x + y * y);

    // m10 and m11 are cos(x) times the sine and cosine of z, so this root is |cos(x)|. Using atan2
    // with it stays accurate near 90 degrees, where an arcsine of -m12 would not.
    const double cosX = std::sqrt(m10 * m10 + m11 * m11);
    const double ex = std::atan2(-m12, cosX);
    double ey = 0.0, ez = 0.0;
    // Below this cos(x) the y and z axes line up; their split is arbitrary, so z is folded into y.
    constexpr double kGimbal = 1e-4;
    if (cosX > kGimbal) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // With z taken as 0, m00 is cos(y) and m20 is -sin(y), so y can still be read from entries
        // that do not vanish with cos(x).
        ey = std::atan2(-m20, m00);
    }
    return {PositiveDegrees(ex), PositiveDegrees(ey), PositiveDegrees(ez)};
}

// The angle runs from 0 to 360, since a negative w gives more than 180. The clamp keeps rounding
// from pushing w outside the domain of acos. Here s is the sine of the half angle; where it
// vanishes the axis is undefined, and Right stands in to avoid dividing by 0.
void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
    const Quaternion q = Normalized();
    const float cw = Mathf::Clamp(q.w, -1.0f, 1.0f);
    degrees = 2.0f * std::acos(cw) * Mathf::Rad2Deg;
    const float s = std::sqrt(1.0f - cw * cw);
    if (Mathf::Approximately(degrees, 0.0f) || s < 1e-6f) {
        axis = Vector3::Right();
        return;
    }
    axis = {q.x / s, q.y / s, q.z / s};
}

// Builds the shortest rotation taking one direction onto the other. Lengths do not matter, and a
// direction that normalises to zero gives the identity.
Quaternion Quaternion::FromToRotation(const Vector3& fromIn, const Vector3& toIn) {
    const Vector3 fromF = fromIn.Normalized();
    const Vector3 toF = toIn.Normalized();
    if (fromF == Vector3::Zero() || toF == Vector3::Zero()) return Identity();
    const double from[3] = {fromF.x, fromF.y, fromF.z};
    const double to[3] = {toF.x, toF.y, toF.z};
    const double e = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
    Basis b{};
    if (std::fabs(e) > 1.0 - 1e-6) {
        // Nearly parallel or opposite: compose two reflections through the axis least aligned with `from`.
        double axis[3] = {0.0, 0.0, 0.0};
        const double ax = std::fabs(from[0]), ay = std::fabs(from[1]), az = std::fabs(from[2]);
        if (ax < ay) {
            // Picks the coordinate axis in which from has its smallest component, at most about
            // 0.577 in size. That keeps u and v well away from zero length, so the divisions for
            // c1 and c2 are sound.
            axis[ax < az ? 0 : 2] = 1.0;
        } else {
            axis[ay < az ? 1 : 2] = 1.0;
        }
        double u[3], v[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = axis[i] - from[i];
            v[i] = axis[i] - to[i];
        }
        const double c1 = 2.0 / (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const double c2 = 2.0 / (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // When from equals to, u equals v and c3 is twice c1, so the terms below cancel and leave
        // the identity.
        const double c3 = c1 * c2 * (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) b.r[i][j] = -c1 * u[i] * u[j] - c2 * v[i] * v[j] + c3 * v[i] * u[j];
            b.r[i][i] += 1.0;
        }
    } else {
        const double v[3] = {from[1] * to[2] - from[2] * to[1], from[2] * to[0] - from[0] * to[2],
                             from[0] * to[1] - from[1] * to[0]};
        // Rodrigues' formula without trigonometry, where e is the cosine and v the cross product.
        // The factor h would grow without bound as e nears -1, which is why opposite directions
        // took the other branch. From (0, 0, 1) to (1, 0, 0), e is 0, v is (0, 1, 0) and h is 1,
        // giving a 90 degree turn about y.
        const double h = 1.0 / (1.0 + e);
        b.r[0][0] = e + h * v[0] * v[0];
        b.r[0][1] = h * v[0] * v[1] - v[2];
        b.r[0][2] = h * v[0] * v[2] + v[1];
        b.r[1][0] = h * v[0] * v[1] + v[2];
        b.r[1][1] = e + h * v[1] * v[1];
        b.r[1][2] = h * v[1] * v[2] - v[0];
        b.r[2][0] = h * v[0] * v[2] - v[1];
        b.r[2][1] = h * v[1] * v[2] + v[0];
        b.r[2][2] = e + h * v[2] * v[2];
    }
    return BasisToQuaternion(b);
}

// Points z exactly along forward and y as near to up as that allows; up need be neither unit
// length nor perpendicular to forward.
Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 zAxis = forward.Normalized();
    if (zAxis == Vector3::Zero()) return Identity();
    Vector3 xAxis = Vector3::Cross(up, zAxis);
    const float xMag = xAxis.Magnitude();
    // An up that is zero or parallel to forward fixes no sideways axis, so the shortest turn from
    // Forward is used and up is ignored.
    if (xMag < detail::kNormalizeEpsilon) return FromToRotation(Vector3::Forward(), zAxis);
    xAxis = xAxis / xMag;
    // Needs no normalising, because zAxis and xAxis are already unit length and perpendicular. The
    // order of both cross products sets the handedness; swapping operands would mirror the basis.
    const Vector3 yAxis = Vector3::Cross(zAxis, xAxis);
    Basis b{};
    for (int row = 0; row < 3; ++row) {
        b.r[row][0] = xAxis[row];
        b.r[row][1] = yAxis[row];
        b.r[row][2] = zAxis[row];
    }
    return BasisToQuaternion(b);
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped and the result
    // stays within 0..180. The dot product is the cosine of the half angle, hence the doubling
    // below. The noise threshold makes angles under roughly 0.16 degrees read as 0.
    const float dot = Mathf::Min(Mathf::Abs(Dot(a, b)), 1.0f);
    // Dots this close to 1 are rounding noise of equal rotations.
    if (dot > 1.0f - 0.000001f) return 0.0f;
    return std::acos(dot) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // Flipping b when the dot product is negative blends along the shorter arc; b and -b describe
    // the same rotation.
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    const Quaternion r{a.x + t * (sign * b.x - a.x), a.y + t * (sign * b.y - a.y),
                       a.z + t * (sign * b.z - a.z), a.w + t * (sign * b.w - a.w)};
    return r.Normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    float dot = Dot(a, b);
    Quaternion end = b;
    // After the flip, dot is at least 0, so the half angle is at most 90 degrees and the shorter
    // arc is followed.
    if (dot < 0.0f) {
        dot = -dot;
        end = {-b.x, -b.y, -b.z, -b.w};
    }
    // Close rotations: sin(angle) is too small to divide by, and a normalised lerp is as good.
    if (dot > 0.95f) return LerpUnclamped(a, end, t);
    // Here dot is at most 0.95, so the sine below is at least about 0.31. With dot = 0 and t =
    // 0.5, both weights are sin(45 degrees), about 0.707.
    const float angle = std::acos(dot);
    const float invSin = 1.0f / std::sin(angle);
    const float wa = std::sin(angle * (1.0f - t)) * invSin;
    const float wb = std::sin(angle * t) * invSin;
    return Quaternion{a.x * wa + end.x * wb, a.y * wa + end.y * wb, a.z * wa + end.z * wb,
                      a.w * wa + end.w * wb}
        .Normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    // Angle returns exactly 0 for rotations it takes as equal; returning to here lands on the goal
    // and avoids dividing by 0. Otherwise a step larger than the remaining angle is capped at t =
    // 1, so the goal is not overshot, while a negative step turns away from it.
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

// ---------------------------------------------------------------------------------------------------------
Color Color::LinearToGamma(const Color& c) {
    return {Mathf::LinearToGammaSpace(c.r), Mathf::LinearToGammaSpace(c.g), Mathf::LinearToGammaSpace(c.b),
            c.a};
}

Color Color::GammaToLinear(const Color& c) {
    return {Mathf::GammaToLinearSpace(c.r), Mathf::GammaToLinearSpace(c.g), Mathf::GammaToLinearSpace(c.b),
            c.a};
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    if (s == 0.0f) return {v, v, v, 1.0f};
    if (v == 0.0f) return {0.0f, 0.0f, 0.0f, 1.0f};
    // Splits the hue circle into six sectors, with t the position inside one. p is the lowest
    // channel, q falls and u rises across the sector. For h = 0.25, s = 1, v = 1, scaled is 1.5,
    // so sector is 1, t is 0.5 and the colour is (0.5, 1, 0).
    const float scaled = h * 6.0f;
    const int sector = Mathf::FloorToInt(scaled);
    const float t = scaled - static_cast<float>(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * t);
    const float u = v * (1.0f - s * (1.0f - t));
    Color c{0.0f, 0.0f, 0.0f, 1.0f};
    switch (sector) {
        case 0:
        // A hue of exactly 1 lands in sector 6 with t = 0 and gives the same red as hue 0.
        case 6:
            c = {v, u, p, 1.0f};
            break;
        case 1:
            c = {q, v, p, 1.0f};
            break;
        case 2:
            c = {p, v, u, 1.0f};
            break;
        case 3:
            c = {p, q, v, 1.0f};
            break;
        case 4:
            c = {u, p, v, 1.0f};
            break;
        case 5:
        // Hues just below 0 wrap: -0.1 gives sector -1 with t = 0.4, the same colour as 0.9.
        case -1:
            c = {v, p, q, 1.0f};
            break;
        default:
            break;  // hue outside [-1/6, 7/6]: black
    }
    if (!hdr) {
        c.r = Mathf::Clamp01(c.r);
        c.g = Mathf::Clamp01(c.g);
        c.b = Mathf::Clamp01(c.b);
    }
    return c;
}

void Color::RGBToHSV(const Color& rgb, float& h, float& s, float& v) {
    // offset is the hue sector (in sixths) of the dominant channel; one and two are the channels after it.
    auto fromDominant = [&](float offset, float dominant, float one, float two) {
        v = dominant;
        if (v == 0.0f) {
            s = 0.0f;
            h = 0.0f;
            return;
        }
        const float smallest = one > two ? two : one;
        const float diff = v - smallest;
        if (diff != 0.0f) {
            s = diff / v;
            h = offset + (one - two) / diff;
        } else {
            s = 0.0f;
            h = offset + (one - two);
        }
        h /= 6.0f;
        // Only the red sector can go negative, when blue exceeds green: (1, 0, 0.5) gives -0.5 /
        // 6, which wraps to about 0.917.
        if (h < 0.0f) h += 1.0f;
    };
    // Strict comparisons settle ties: equal red and green use the red case and give 1/6, equal
    // green and blue use the green case and give 1/2, and greys end in the red case with hue 0.
    if (rgb.b > rgb.g && rgb.b > rgb.r) {
        fromDominant(4.0f, rgb.b, rgb.r, rgb.g);
    } else if (rgb.g > rgb.r) {
        fromDominant(2.0f, rgb.g, rgb.b, rgb.r);
    } else {
        fromDominant(0.0f, rgb.r, rgb.g, rgb.b);
    }
}

// ---------------------------------------------------------------------------------------------------------
Matrix4x4 Matrix4x4::Identity() {
    Matrix4x4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Scale applies first, then rotation, then translation: each of the first three columns is a
// rotated axis times its scale, and the fourth is the position. q must be unit length, as it is
// not normalised here.
Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& q, const Vector3& scale) {
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Matrix4x4 r;
    r.m[0] = (1.0f - (yy + zz)) * scale.x;
    r.m[1] = (xy + wz) * scale.x;
    r.m[2] = (xz - wy) * scale.x;
    r.m[4] = (xy - wz) * scale.y;
    r.m[5] = (1.0f - (xx + zz)) * scale.y;
    r.m[6] = (yz + wx) * scale.y;
    r.m[8] = (xz + wy) * scale.z;
    r.m[9] = (yz - wx) * scale.z;
    r.m[10] = (1.0f - (xx + yy)) * scale.z;
    r.m[12] = position.x;
    r.m[13] = position.y;
    r.m[14] = position.z;
    r.m[15] = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
    return TRS(v, Quaternion::Identity(), Vector3::One());
}
Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
    return TRS(Vector3::Zero(), q, Vector3::One());
}
Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
    return TRS(Vector3::Zero(), Quaternion::Identity(), v);
}

// Maps a view looking down -z to clip space with depth -1 at zNear and 1 at zFar; fovDeg is the
// full vertical angle. With zNear 1 and zFar 3 the depth row is (-2, -3): z = -1 gives -1 / 1 =
// -1, and z = -3 gives 3 / 3 = 1. The planes must differ and zNear must be positive.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    const float cotangent = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
    const float deltaZ = zNear - zFar;
    Matrix4x4 r;
    r(0, 0) = cotangent / aspect;
    r(1, 1) = cotangent;
    r(2, 2) = (zFar + zNear) / deltaZ;
    r(2, 3) = 2.0f * zNear * zFar / deltaZ;
    r(3, 2) = -1.0f;
    return r;
}

// Maps the box to -1..1 on each axis, again looking down -z. With left 0 and right 10, x is scaled
// by 0.2 and shifted by -1, so 0 goes to -1 and 10 to 1. Each pair of opposite planes must differ.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r = Identity();
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = -2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

namespace {

// Cofactors of the 4x4 matrix (column-major in, column-major out), in double; inv * det = adjugate.
void Adjugate(const float* a, double* inv) {
    double m[16];
    for (int i = 0; i < 16; ++i) m[i] = a[i];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

}  // namespace

float Matrix4x4::Determinant() const {
    double inv[16];
    Adjugate(m, inv);
    // Multiplies the first row of the adjugate by the first column of the matrix, which is the
    // cofactor expansion along that column.
    return static_cast<float>(m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12]);
}

Matrix4x4 Matrix4x4::Inverse() const {
    double inv[16];
    Adjugate(m, inv);
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Matrix4x4 r;
    // A singular matrix yields a default-constructed result instead of infinities, so callers get
    // no separate failure signal.
    if (det == 0.0 || !std::isfinite(det)) return r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
    return r;
}

Matrix4x4 Matrix4x4::Transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
    return r;
}

void Matrix4x4::SetColumn(int i, const Vector4& v) {
    for (int row = 0; row < 4; ++row) (*this)(row, i) = v[row];
}

void Matrix4x4::SetRow(int i, const Vector4& v) {
    for (int col = 0; col < 4; ++col) (*this)(i, col) = v[col];
}

// Divides each column by its length to strip scale before the conversion. A zero-length column
// stays zero rather than becoming NaN.
Quaternion Matrix4x4::Rotation() const {
    Basis b{};
    for (int col = 0; col < 3; ++col) {
        const double x = (*this)(0, col), y = (*this)(1, col), z = (*this)(2, col);
        const double len = std::sqrt(x * x + y * y + z * z);
        const double scale = len > 0.0 ? 1.0 / len : 0.0;
        b.r[0][col] = x * scale;
        b.r[1][col] = y * scale;
        b.r[2][col] = z * scale;
    }
    return BasisToQuaternion(b);
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector3 r = MultiplyPoint3x4(p);
    // The bottom row supplies the perspective divisor, which must not be 0. For a TRS matrix that
    // row is (0, 0, 0, 1), so this gives the same point as MultiplyPoint3x4 at extra cost.
    const float w = 1.0f / (m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]);
    return r * w;
}

// The product applies b first and then a.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            r(row, col) =
                a(row, 0) * b(0, col) + a(row, 1) * b(1, col) + a(row, 2) * b(2, col) + a(row, 3) * b(3, col);
        }
    }
    return r;
}

Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
    Vector4 r;
    for (int row = 0; row < 4; ++row)
        r[row] = a(row, 0) * v.x + a(row, 1) * v.y + a(row, 2) * v.z + a(row, 3) * v.w;
    return r;
}

// Compares exactly, without tolerance: matrices that differ only by rounding are unequal, and one
// holding a NaN is unequal even to itself.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    distance = 0.0f;
    if (ray.direction == Vector3::Zero()) return false;
    float tMin = Mathf::NegativeInfinity;
    float tMax = Mathf::Infinity;
    for (int i = 0; i < 3; ++i) {
        const float lo = center[i] - extents[i];
        const float hi = center[i] + extents[i];
        const float o = ray.origin[i];
        const float d = ray.direction[i];
        // A ray parallel to this pair of faces hits only if it starts between them; dividing could
        // give 0 / 0 on a face.
        if (d == 0.0f) {
            if (o < lo || o > hi) return false;
            continue;
        }
        float t0 = (lo - o) / d;
        float t1 = (hi - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        tMin = Mathf::Max(tMin, t0);
        tMax = Mathf::Min(tMax, t1);
        // An empty overlap means a miss, and a negative tMax means the whole box lies behind the
        // origin.
        if (tMin > tMax || tMax < 0.0f) return false;
    }
    // Counted in multiples of ray.direction, and negative when the ray starts inside. For a box
    // reaching from -1 to 1, a ray along z from z = -5 gives 4, and one from the centre gives -1.
    distance = tMin;
    return true;
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    const float vdot = Vector3::Dot(ray.direction, normal);
    const float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (Mathf::Approximately(vdot, 0.0f)) {
        enter = 0.0f;
        return false;
    }
    // Solves dot(normal, point) + distance = 0 along the ray. From height 5 straight down onto a
    // ground plane at 0, this is -5 / -1 = 5. A plane behind the origin returns false but still
    // leaves its negative distance in enter, while a parallel ray leaves 0.
    enter = ndot / vdot;
    return enter > 0.0f;
}

}  // namespace engine
