/*
 * Runs a virtual camera's update and ties its listing in the world's registry to being enabled.
 * UpdateCameraState hands the last state to ComputeState, keeps the result under the frame number
 * and writes it to the transform, where StateFromTransform picks it up next time.
 */
#include "engine/rig/VirtualCameraBase.h"

#include "engine/core/World.h"
#include "engine/rig/VirtualCameraRegistry.h"

namespace engine {

ENGINE_REGISTER_RIG_COMPONENT(VirtualCameraBase)

void VirtualCameraBase::Describe(RigTypeBuilder<VirtualCameraBase>& t) {
    t.Field("Priority", &VirtualCameraBase::Priority)
        .Field("Follow", &VirtualCameraBase::Follow)
        .Field("LookAt", &VirtualCameraBase::LookAt)
        .Field("m_Lens.FieldOfView", &VirtualCameraBase::m_Lens, &LensSettings::FieldOfView)
        .Field("m_Lens.NearClipPlane", &VirtualCameraBase::m_Lens, &LensSettings::NearClipPlane)
        .Field("m_Lens.FarClipPlane", &VirtualCameraBase::m_Lens, &LensSettings::FarClipPlane);
}

void VirtualCameraBase::OnEnable() {
    hasHistory_ = false;
    world().Service<VirtualCameraRegistry>().Add(*this);
}

void VirtualCameraBase::OnDisable() {
    world().Service<VirtualCameraRegistry>().Remove(*this);
}

const CameraState& VirtualCameraBase::UpdateCameraState(float deltaTime, float aspect) {
    const std::int64_t frame = world().time().frameCount;
    // The flag is tested as well as the frame, so ForgetHistory makes even a second call in the
    // same frame compute again, undamped.
    if (hasHistory_ && updatedFrame_ == frame) return state_;
    const CameraState previous = state_;
    state_ = ComputeState(deltaTime, aspect, hasHistory_ ? &previous : nullptr);
    hasHistory_ = true;
    updatedFrame_ = frame;
    Transform* t = transform();
    // Written only on a difference, so a camera at rest leaves its transform untouched.
    if (t->position() != state_.position) t->setPosition(state_.position);
    if (t->rotation() != state_.rotation) t->setRotation(state_.rotation);
    return state_;
}

CameraState VirtualCameraBase::StateFromTransform() const {
    const Transform* t = transform();
    return {t->position(), t->rotation(), m_Lens};
}

}  // namespace engine
