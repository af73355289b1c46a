/*
 * Each LateUpdate asks the registry for its highest virtual camera, settles whether the live one
 * changed, and only then updates states and shows the result. The live reference, the blend fields
 * and the last shown state carry over between frames. StartBlend captures the starting view, and
 * Show records what it writes, so a later blend can start from it.
 */
#include "engine/rig/CameraBrain.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/rig/VirtualCameraRegistry.h"

namespace engine {

ENGINE_REGISTER_RIG_COMPONENT(CameraBrain)

void CameraBrain::Describe(RigTypeBuilder<CameraBrain>& t) {
    t.Field("m_DefaultBlend.m_Style", &CameraBrain::m_DefaultBlend, &BlendDefinition::m_Style)
        .Field("m_DefaultBlend.m_Time", &CameraBrain::m_DefaultBlend, &BlendDefinition::m_Time);
}

void CameraBrain::LateUpdate() {
    const float deltaTime = world().time().deltaTime;
    const Camera* camera = GetComponent<Camera>();
    const float aspect = camera ? camera->aspect()
                                : static_cast<float>(Mathf::Max(Screen::Width(), 1)) /
                                      static_cast<float>(Mathf::Max(Screen::Height(), 1));

    VirtualCameraBase* next = world().Service<VirtualCameraRegistry>().Highest();
    VirtualCameraBase* outgoing = live_.get();
    // With no next camera both pointers can be null, so wasAssigned tells a reference that once
    // held a camera from one never set.
    const bool changed = next != outgoing || (!next && live_.wasAssigned());
    if (changed) {
        live_ = next;
        if (next) {
            next->ForgetHistory();
            // The first camera ever shown cuts in, because there is no earlier picture to blend
            // from.
            if (hasShown_ && !m_DefaultBlend.IsCut()) {
                StartBlend(outgoing);
            } else {
                blending_ = false;
            }
        } else {
            live_.reset();
            blending_ = false;
        }
    } else if (blending_) {
        blendElapsed_ += deltaTime;
        if (blendElapsed_ >= blend_.m_Time) blending_ = false;
    }
    if (!next) return;

    CameraState state = next->UpdateCameraState(deltaTime, aspect);
    if (blending_) {
        // If the outgoing camera is gone or inactive, blendFromState_ keeps its last value and the
        // blend goes on from there.
        if (VirtualCameraBase* from = blendFrom_.get(); from && from->isActiveAndEnabled()) {
            blendFromState_ = from->UpdateCameraState(deltaTime, aspect);
        }
        // IsCut rules out times of zero or less before a blend starts, so this divisor is
        // positive. Half a second into a 2 second EaseInOut blend, t is 0.25 and the weight about
        // 0.16.
        state = CameraState::Lerp(blendFromState_, state, blend_.Weight(blendElapsed_ / blend_.m_Time));
    }
    Show(state);
}

void CameraBrain::StartBlend(VirtualCameraBase* outgoing) {
    // Working on a copy keeps a running blend's style and duration fixed when m_DefaultBlend is
    // edited.
    blend_ = m_DefaultBlend;
    blendElapsed_ = 0;
    blendFromState_ = shown_;
    // Mid-blend, or from a camera that went away, the blend starts from the picture on screen.
    if (!blending_ && outgoing && outgoing->isActiveAndEnabled()) {
        blendFrom_ = outgoing;
    } else {
        blendFrom_.reset();
    }
    blending_ = true;
}

void CameraBrain::Show(const CameraState& state) {
    shown_ = state;
    hasShown_ = true;
    Transform* t = transform();
    t->setPosition(state.position);
    t->setRotation(state.rotation);
    if (Camera* camera = GetComponent<Camera>()) {
        camera->fieldOfView = state.lens.FieldOfView;
        camera->nearClipPlane = state.lens.NearClipPlane;
        camera->farClipPlane = state.lens.FarClipPlane;
    }
}

}  // namespace engine
