/*
 * Feeds the phone's attitude into a virtual camera's aim offset. Start switches the gyroscope on
 * and caches the composer that Update writes to, so without a composer Update does nothing.
 * ChangeMode flips the flag that pauses those writes.
 */
#include "module/interaction/GyroCameraRigControl.h"

#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/rig/VirtualCamera.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(GyroCameraRigControl)

void GyroCameraRigControl::Describe(engine::TypeBuilder<GyroCameraRigControl>& t) {
    t.Field("virtualCamera", &GyroCameraRigControl::virtualCamera)
        .Field("tiltAmount", &GyroCameraRigControl::tiltAmount)
        .Method("ChangeMode", &GyroCameraRigControl::ChangeMode);
}

void GyroCameraRigControl::Start() {
    engine::Input::Current().Gyro().enabled = true;
    engine::VirtualCamera* camera = virtualCamera.get();
    if (!camera) {
        Log::Info("Virtual Camera is not assigned.");
        return;
    }
    composer = camera->GetStage<engine::Composer>();
    if (!composer) Log::Error("GyroCameraRigControl: the virtual camera has no Composer aim stage.");
}

void GyroCameraRigControl::Update() {
    // The composer lives inside the virtual camera, so the camera is checked as well before the
    // raw pointer is used. In chat mode the last offset written stays in place.
    if (isChatMode || !composer || !virtualCamera) return;
    const engine::Quaternion a = engine::Input::Current().Gyro().attitude;
    const engine::Vector3 angles = engine::Quaternion{a.x, a.y, -a.z, -a.w}.EulerAngles();
    composer->m_TrackedObjectOffset.x = angles.x * tiltAmount;
    composer->m_TrackedObjectOffset.y = angles.y * tiltAmount;
}

void GyroCameraRigControl::ChangeMode() {
    isChatMode = !isChatMode;
}
