#pragma once
// What every virtual camera shares: a priority for the brain's choice, follow and look-at targets, a lens,
// and the state it computes once a frame while a brain shows it (live, or in a blend). A camera that is
// updated moves its own object to the state it computed; one that is not live is left alone until it is.
#include <cstddef>
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/rig/CameraState.h"
#include "engine/rig/LensSettings.h"
#include "engine/rig/RigTypeBuilder.h"

namespace engine {

class VirtualCameraBase : public Component {
    ENGINE_COMPONENT(VirtualCameraBase, Component)

public:
    static void Describe(RigTypeBuilder<VirtualCameraBase>& t);

    int Priority = 10;
    Ref<Transform> Follow;
    Ref<Transform> LookAt;
    LensSettings m_Lens;

    // The state of the last update.
    const CameraState& State() const { return state_; }
    // Computes this frame's state; later calls in the same frame return it unchanged, so two brains do
    // not move the camera twice. The first update after the camera was (re)enabled or forgot its history
    // has no damping.
    const CameraState& UpdateCameraState(float deltaTime, float aspect);
    // The next update places the camera exactly, without damping from where it was.
    void ForgetHistory() { hasHistory_ = false; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    // previous: the last state, null after ForgetHistory.
    virtual CameraState ComputeState(float deltaTime, float aspect, const CameraState* previous) = 0;
    // The state of a camera without targets: its object's placement and its lens.
    CameraState StateFromTransform() const;

private:
    friend class VirtualCameraRegistry;
    static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);

    CameraState state_;
    std::size_t registryIndex_ = kUnlisted;  // its slot in the world's registry while enabled
    std::uint64_t enableOrder_ = 0;
    bool hasHistory_ = false;
    std::int64_t updatedFrame_ = -1;
};

}  // namespace engine
