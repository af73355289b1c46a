#pragma once
// An orbiting virtual camera: it stands on a circle around its follow target at heading `m_XAxis.Value`
// (degrees; 0 is behind the target on -Z, 90 on -X), and `m_YAxis.Value` (0 to 1) moves it from the bottom
// orbit through the middle one to the top, blending height and radius in a straight line between
// neighbours. It looks at its look-at target; without one, along its heading. Both axes move by their
// input while the camera is live. Without a follow target it keeps its object's placement.
#include <array>

#include "engine/rig/AxisState.h"
#include "engine/rig/Transposer.h"
#include "engine/rig/VirtualCameraBase.h"

namespace engine {

class FreeLookCamera : public VirtualCameraBase {
    ENGINE_COMPONENT(FreeLookCamera, VirtualCameraBase)

public:
    struct Orbit {
        float m_Height = 0;
        float m_Radius = 0;
    };
    static constexpr int kTopRig = 0, kMiddleRig = 1, kBottomRig = 2;

    static void Describe(RigTypeBuilder<FreeLookCamera>& t);

    AxisState m_XAxis{.Value = 0,
                      .m_MaxSpeed = 300,
                      .m_InputAxisName = "Mouse X",
                      .m_MinValue = -180,
                      .m_MaxValue = 180,
                      .m_Wrap = true};
    AxisState m_YAxis{.Value = 0.5f,
                      .m_MaxSpeed = 2,
                      .m_InputAxisName = "Mouse Y",
                      .m_MinValue = 0,
                      .m_MaxValue = 1,
                      .m_Wrap = false};
    std::array<Orbit, 3> m_Orbits{{{4.5f, 1.75f}, {2.5f, 3.0f}, {0.4f, 1.3f}}};  // top, middle, bottom
    // What the heading is measured from: world axes, or the follow target's heading.
    BindingMode m_BindingMode = BindingMode::WorldSpace;

    // Height and radius at rig blend y (clamped to [0, 1]).
    Orbit OrbitAt(float y) const;

protected:
    CameraState ComputeState(float deltaTime, float aspect, const CameraState* previous) override;
};

}  // namespace engine
