/*
 * Points the virtual camera's Follow and LookAt at this object's parent, once in Awake. The parent
 * is read only at that moment, so AssigningCameraTarget must be called again after reparenting.
 */
#include "module/interaction/Camera_Attachment.h"

#include "engine/rig/VirtualCamera.h"

ENGINE_REGISTER_COMPONENT(Camera_Attachment)

void Camera_Attachment::Describe(engine::TypeBuilder<Camera_Attachment>& t) {
    t.Method("AssigningCameraTarget", &Camera_Attachment::AssigningCameraTarget);
}

void Camera_Attachment::Awake() {
    virtualCamera = GetComponent<engine::VirtualCamera>();
    AssigningCameraTarget();
}

void Camera_Attachment::AssigningCameraTarget() {
    target = transform()->parent();
    if (engine::VirtualCamera* camera = virtualCamera.get()) {
        camera->Follow = target;
        camera->LookAt = target;
    }
}
