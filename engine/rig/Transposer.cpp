/*
 * Holds a follow offset in a frame chosen by the binding mode and moves the camera towards that
 * point with damping. BindingRotation is also what FreeLookCamera measures its heading from.
 */
#include "engine/rig/Transposer.h"

#include "engine/rig/Damper.h"

namespace engine {

Quaternion Transposer::BindingRotation(BindingMode mode, const Quaternion& targetRotation) {
    switch (mode) {
        case BindingMode::LockToTargetWithWorldUp:
            // Only the heading is kept, so a target that pitches or rolls does not swing the
            // offset.
            return Quaternion::Euler(0, targetRotation.EulerAngles().y, 0);
        case BindingMode::LockToTargetNoRoll:
            // Rebuilding from the forward direction keeps heading and pitch but drops roll.
            return Quaternion::LookRotation(targetRotation * Vector3::Forward());
        case BindingMode::LockToTarget:
            return Quaternion::Normalize(targetRotation);
        case BindingMode::WorldSpace:
            break;
    }
    return Quaternion::Identity();
}

Vector3 Transposer::CameraPosition(const Vector3& targetPosition, const Quaternion& targetRotation,
                                   const Vector3* previous, float deltaTime) const {
    const Quaternion binding = BindingRotation(m_BindingMode, targetRotation);
    const Vector3 desired = targetPosition + binding * m_FollowOffset;
    if (!previous) return desired;
    // Damp each axis of the binding space separately.
    Vector3 step = Quaternion::Inverse(binding) * (desired - *previous);
    // With 1 second of damping and a 0.5 second frame, an axis covers 90 % of its step.
    step = {Damper::Damp(step.x, m_XDamping, deltaTime), Damper::Damp(step.y, m_YDamping, deltaTime),
            Damper::Damp(step.z, m_ZDamping, deltaTime)};
    return *previous + binding * step;
}

}  // namespace engine
