#pragma once
// Shows the virtual cameras through the Camera on its object. Each frame, in its LateUpdate (after the
// Updates, frame tasks and tweens have moved targets and cameras), it picks the live virtual camera (the
// highest Priority among active and enabled ones; among equals the one enabled last), updates it, and
// writes its position, rotation and lens into its object's transform and Camera. A camera going live
// lands on its targets without damping. When the live camera changes it blends from what was shown over
// `m_DefaultBlend`: the frame of the change still shows the outgoing view, and the blend's time counts from
// there. The outgoing camera keeps updating while it stays active; one that went inactive is blended from
// where it was last. A change during a blend starts a new blend from the mix on screen. With no live camera
// the brain leaves the Camera alone.
#include "engine/core/Component.h"
#include "engine/rig/BlendDefinition.h"
#include "engine/rig/CameraState.h"
#include "engine/rig/RigTypeBuilder.h"
#include "engine/rig/VirtualCameraBase.h"

namespace engine {

class CameraBrain : public Component {
    ENGINE_COMPONENT(CameraBrain, Component)

public:
    static void Describe(RigTypeBuilder<CameraBrain>& t);

    BlendDefinition m_DefaultBlend{BlendDefinition::Style::EaseInOut, 2.0f};

    // As of the last LateUpdate.
    VirtualCameraBase* ActiveVirtualCamera() const { return live_.get(); }
    bool IsBlending() const { return blending_; }

    void LateUpdate() override;

private:
    void StartBlend(VirtualCameraBase* outgoing);
    void Show(const CameraState& state);

    Ref<VirtualCameraBase> live_;
    bool hasShown_ = false;
    CameraState shown_;
    bool blending_ = false;
    BlendDefinition blend_;
    float blendElapsed_ = 0;
    Ref<VirtualCameraBase> blendFrom_;  // updated during the blend while it stays active
    CameraState blendFromState_;        // its last state, or the mix shown when the blend began
};

}  // namespace engine
