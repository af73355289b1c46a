#pragma once
// Body stage of a virtual camera: keeps the camera at a fixed offset from its follow target. The offset,
// and the axes the damping works along, are in the binding space the mode picks from the target's
// rotation. Damping is in seconds per axis; 0 is rigid.
#include "engine/core/Math.h"

namespace engine {

// The usual rig's numbering, so scene data reads the same.
enum class BindingMode {
    LockToTargetWithWorldUp = 1,  // the target's heading only
    LockToTargetNoRoll = 2,       // heading and pitch
    LockToTarget = 3,             // the whole rotation
    WorldSpace = 4,               // world axes
};

class Transposer {
public:
    BindingMode m_BindingMode = BindingMode::LockToTargetWithWorldUp;
    Vector3 m_FollowOffset{0, 0, -10};
    float m_XDamping = 1;
    float m_YDamping = 1;
    float m_ZDamping = 1;

    static Quaternion BindingRotation(BindingMode mode, const Quaternion& targetRotation);

    // Where the camera goes this frame. Without a previous position (first frame live) it lands exactly.
    Vector3 CameraPosition(const Vector3& targetPosition, const Quaternion& targetRotation,
                           const Vector3* previous, float deltaTime) const;
};

}  // namespace engine
