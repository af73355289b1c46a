/*
 * Places a camera on an orbit around its follow target from two input axes. ComputeState advances
 * both axes, turns the first into a heading and the second into a height and radius through
 * OrbitAt, then aims at the look-at target. Nothing is damped here, so the previous state goes
 * unused. Describe registers the axis and orbit settings under dotted names.
 */
#include "engine/rig/FreeLookCamera.h"

#include <string>

#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace engine {

ENGINE_REGISTER_RIG_COMPONENT(FreeLookCamera)

void FreeLookCamera::Describe(RigTypeBuilder<FreeLookCamera>& t) {
    // Both axes share this list; the prefix passed in must end with the dot.
    const auto axis = [&t](AxisState FreeLookCamera::*axis, const std::string& p) {
        t.Field(p + "Value", axis, &AxisState::Value)
            .Field(p + "m_MaxSpeed", axis, &AxisState::m_MaxSpeed)
            .Field(p + "m_InputAxisName", axis, &AxisState::m_InputAxisName)
            .Field(p + "m_InputAxisValue", axis, &AxisState::m_InputAxisValue)
            .Field(p + "m_InvertInput", axis, &AxisState::m_InvertInput)
            .Field(p + "m_MinValue", axis, &AxisState::m_MinValue)
            .Field(p + "m_MaxValue", axis, &AxisState::m_MaxValue)
            .Field(p + "m_Wrap", axis, &AxisState::m_Wrap);
    };
    axis(&FreeLookCamera::m_XAxis, "m_XAxis.");
    axis(&FreeLookCamera::m_YAxis, "m_YAxis.");
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string p = "m_Orbits[" + std::to_string(i) + "].";
        t.Field(p + "m_Height", &FreeLookCamera::m_Orbits, i, &Orbit::m_Height)
            .Field(p + "m_Radius", &FreeLookCamera::m_Orbits, i, &Orbit::m_Radius);
    }
    t.Field("m_BindingMode", &FreeLookCamera::m_BindingMode);
}

FreeLookCamera::Orbit FreeLookCamera::OrbitAt(float y) const {
    // The rig indices run from top to bottom while y runs upwards, so low and high are picked by
    // name. With the default orbits, y = 0.25 lies halfway from bottom to middle: height 1.45,
    // radius 2.15.
    y = Mathf::Clamp01(y);
    const Orbit& low = y < 0.5f ? m_Orbits[kBottomRig] : m_Orbits[kMiddleRig];
    const Orbit& high = y < 0.5f ? m_Orbits[kMiddleRig] : m_Orbits[kTopRig];
    const float t = y < 0.5f ? y * 2.0f : (y - 0.5f) * 2.0f;
    return {Mathf::Lerp(low.m_Height, high.m_Height, t), Mathf::Lerp(low.m_Radius, high.m_Radius, t)};
}

CameraState FreeLookCamera::ComputeState(float deltaTime, float /*aspect*/, const CameraState* /*previous*/) {
    const Input& input = world().Service<engine::Input>();
    // The axes move before the follow check, so input still counts while there is no target.
    m_XAxis.Update(deltaTime, input);
    m_YAxis.Update(deltaTime, input);

    // With a follow target, position and rotation are replaced below and the lens stays as
    // returned here.
    CameraState state = StateFromTransform();
    const Transform* follow = Follow.get();
    if (!follow) return state;
    // The binding goes on the left, so the axis angle is measured from the bound frame.
    const Quaternion heading = Transposer::BindingRotation(m_BindingMode, follow->rotation()) *
                               Quaternion::Euler(0, m_XAxis.Value, 0);
    const Orbit orbit = OrbitAt(m_YAxis.Value);
    state.position = follow->position() + heading * Vector3{0, orbit.m_Height, -orbit.m_Radius};
    state.rotation = heading;
    if (const Transform* lookAt = LookAt.get()) {
        const Vector3 toTarget = lookAt->position() - state.position;
        // A look-at point on top of the camera gives no direction, so the orbit heading stays.
        if (toTarget.SqrMagnitude() > 1e-10f) state.rotation = Quaternion::LookRotation(toTarget);
    }
    return state;
}

}  // namespace engine
