/*
 * Builds the camera's state in two steps on one CameraState: the body stage replaces the position,
 * then the aim stage replaces the rotation. Whatever neither step replaces comes from the object's
 * transform and the lens. The previous state is handed to both stages for their damping, as null
 * when there is no history.
 */
#include "engine/rig/VirtualCamera.h"

namespace engine {

ENGINE_REGISTER_RIG_COMPONENT(VirtualCamera)

void VirtualCamera::Describe(RigTypeBuilder<VirtualCamera>& t) {
    // The stages are plain members, so their settings are bound here whether or not the stage is
    // selected.
    t.Field("bodyStage", &VirtualCamera::bodyStage)
        .Field("aimStage", &VirtualCamera::aimStage)
        .Field("transposer.m_BindingMode", &VirtualCamera::transposer_, &Transposer::m_BindingMode)
        .Field("transposer.m_FollowOffset", &VirtualCamera::transposer_, &Transposer::m_FollowOffset)
        .Field("transposer.m_XDamping", &VirtualCamera::transposer_, &Transposer::m_XDamping)
        .Field("transposer.m_YDamping", &VirtualCamera::transposer_, &Transposer::m_YDamping)
        .Field("transposer.m_ZDamping", &VirtualCamera::transposer_, &Transposer::m_ZDamping)
        .Field("composer.m_TrackedObjectOffset", &VirtualCamera::composer_, &Composer::m_TrackedObjectOffset)
        .Field("composer.m_ScreenX", &VirtualCamera::composer_, &Composer::m_ScreenX)
        .Field("composer.m_ScreenY", &VirtualCamera::composer_, &Composer::m_ScreenY)
        .Field("composer.m_HorizontalDamping", &VirtualCamera::composer_, &Composer::m_HorizontalDamping)
        .Field("composer.m_VerticalDamping", &VirtualCamera::composer_, &Composer::m_VerticalDamping);
}

CameraState VirtualCamera::ComputeState(float deltaTime, float aspect, const CameraState* previous) {
    // The base class writes each result back to the transform, so a part no stage drives stays as
    // last left there.
    CameraState state = StateFromTransform();
    if (bodyStage == BodyStage::Transposer) {
        if (const Transform* follow = Follow.get()) {
            state.position = transposer_.CameraPosition(follow->position(), follow->rotation(),
                                                        previous ? &previous->position : nullptr, deltaTime);
        }
    }
    // Runs after the body stage because it aims from this frame's position; with the old one the
    // aim would trail a moving camera.
    if (aimStage == AimStage::Composer) {
        if (const Transform* lookAt = LookAt.get()) {
            state.rotation =
                composer_.CameraRotation(state.position, composer_.TrackedPoint(*lookAt), m_Lens, aspect,
                                         previous ? &previous->rotation : nullptr, deltaTime);
        }
    }
    return state;
}

}  // namespace engine
