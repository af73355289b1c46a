#pragma once
// Aim stage of a virtual camera: turns the camera so that its look-at target (moved by
// `m_TrackedObjectOffset`, in the target's own axes) appears at (m_ScreenX, m_ScreenY) of the screen,
// 0.5 / 0.5 being the centre. Damping, in seconds, slows the turn: horizontal for the heading, vertical
// for the pitch; 0 is rigid. The camera keeps world up.
#include "engine/core/Math.h"
#include "engine/rig/LensSettings.h"

namespace engine {

class Transform;

class Composer {
public:
    Vector3 m_TrackedObjectOffset{};
    float m_ScreenX = 0.5f;
    float m_ScreenY = 0.5f;
    float m_HorizontalDamping = 0.5f;
    float m_VerticalDamping = 0.5f;

    Vector3 TrackedPoint(const Transform& target) const;

    // The camera's rotation this frame. Without a previous rotation (first frame live) it lands exactly.
    Quaternion CameraRotation(const Vector3& cameraPosition, const Vector3& trackedPoint,
                              const LensSettings& lens, float aspect, const Quaternion* previous,
                              float deltaTime) const;
};

}  // namespace engine
