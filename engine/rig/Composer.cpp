/*
 * Turns a camera position and a tracked point into a rotation that puts the point at the chosen
 * screen position. CameraRotation first builds the exact rotation from the lens and aspect, then
 * damps towards it from the previous one. The damping works on heading and pitch angles, which the
 * two local helpers convert from and to directions.
 */
#include "engine/rig/Composer.h"

#include "engine/core/Transform.h"
#include "engine/rig/Damper.h"

namespace engine {

namespace {

// Heading and pitch (positive looking down) of a direction, in degrees.
void HeadingAndPitch(const Vector3& direction, float& heading, float& pitch) {
    const Vector3 d = direction.Normalized();
    heading = Mathf::Atan2(d.x, d.z) * Mathf::Rad2Deg;
    pitch = -Mathf::Asin(Mathf::Clamp(d.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

Vector3 FromHeadingAndPitch(float heading, float pitch) {
    const float h = heading * Mathf::Deg2Rad, p = pitch * Mathf::Deg2Rad;
    return {Mathf::Cos(p) * Mathf::Sin(h), -Mathf::Sin(p), Mathf::Cos(p) * Mathf::Cos(h)};
}

}  // namespace

Vector3 Composer::TrackedPoint(const Transform& target) const {
    return target.position() + target.rotation() * m_TrackedObjectOffset;
}

Quaternion Composer::CameraRotation(const Vector3& cameraPosition, const Vector3& trackedPoint,
                                    const LensSettings& lens, float aspect, const Quaternion* previous,
                                    float deltaTime) const {
    const Vector3 toTarget = trackedPoint - cameraPosition;
    // Closer than about 0.00001 units there is no usable direction, so the last rotation holds.
    if (toTarget.SqrMagnitude() < 1e-10f) return previous ? *previous : Quaternion::Identity();

    Quaternion desired = Quaternion::LookRotation(toTarget);
    // Off-centre framing: where the target must sit in camera space, as a direction, then the turn that
    // brings the camera's forward from there onto the target.
    const float tanHalf = Mathf::Tan(lens.FieldOfView * 0.5f * Mathf::Deg2Rad);
    // Offset from the centre on a plane one unit ahead. With a 90 degree field of view, aspect 1
    // and m_ScreenX 0.75, x is 0.5 and the yaw about 26.6 degrees.
    const float x = (m_ScreenX - 0.5f) * 2.0f * tanHalf * aspect;
    const float y = (m_ScreenY - 0.5f) * 2.0f * tanHalf;
    if (x != 0.0f || y != 0.0f) {
        const float yaw = Mathf::Atan(x) * Mathf::Rad2Deg;
        // The square root is the horizontal length of (x, 1), so pitch is measured after the yaw
        // has been taken out.
        const float pitch = Mathf::Atan(y / Mathf::Sqrt(1.0f + x * x)) * Mathf::Rad2Deg;
        desired = desired * Quaternion::Inverse(Quaternion::Euler(-pitch, yaw, 0));
    }
    if (!previous || deltaTime < 0.0f) return desired;

    float fromHeading, fromPitch, toHeading, toPitch;
    HeadingAndPitch(*previous * Vector3::Forward(), fromHeading, fromPitch);
    HeadingAndPitch(desired * Vector3::Forward(), toHeading, toPitch);
    // DeltaAngle takes the short way round: from 170 to -170 it gives 20, not -340. Pitch stays
    // within 90 degrees either way, so a plain difference does there.
    const float heading =
        fromHeading + Damper::Damp(Mathf::DeltaAngle(fromHeading, toHeading), m_HorizontalDamping, deltaTime);
    const float pitch = fromPitch + Damper::Damp(toPitch - fromPitch, m_VerticalDamping, deltaTime);
    return Quaternion::LookRotation(FromHeadingAndPitch(heading, pitch), desired * Vector3::Up());
}

}  // namespace engine
