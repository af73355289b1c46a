/*
 * Converts points between screen pixels and the world for perspective and orthographic cameras,
 * and finds the main camera. Both directions rest on the half height of the view at a point's
 * depth: ScreenToWorldPoint scales up by it and WorldToScreenPoint divides by it, so a change to
 * one formula needs its counterpart in the other. Width follows from height through aspect().
 */
#include "engine/render/Camera.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Screen.h"
#include "engine/render/detail/SceneOrder.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Camera)

void Camera::Describe(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("depth", &Camera::depth)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("cullingMask", &Camera::cullingMask_);
}

// Returns null without a current world or a matching camera. Objects that belong to no scene are
// passed over.
Camera* Camera::main() {
    World* world = World::Current();
    if (!world) return nullptr;
    Camera* first = nullptr;
    for (Camera* camera : world->ComponentsOf<Camera>()) {
        if (!camera->isActiveAndEnabled() || !camera->gameObject()->scene() ||
            !camera->CompareTag("MainCamera"))
            continue;
        // FoundBefore settles which camera is first, so the order of ComponentsOf does not matter.
        if (!first || detail::FoundBefore(camera, first)) first = camera;
    }
    return first;
}

int Camera::pixelWidth() const {
    // At least 1, as with pixelHeight(), because the projections divide by these values.
    return Screen::Width() > 0 ? Screen::Width() : 1;
}

int Camera::pixelHeight() const {
    return Screen::Height() > 0 ? Screen::Height() : 1;
}

float Camera::aspect() const {
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

// Pixels are mapped to -1..1 across the screen, then scaled by half the view's size at that depth.
// On a 1080 × 1920 screen x = 810 gives ndcX 0.5; with orthographicSize 5 and aspect 0.5625 that
// is 1.40625 units to the right.
Vector3 Camera::ScreenToCamera(const Vector3& screenPoint) const {
    const float ndcX = screenPoint.x / static_cast<float>(pixelWidth()) * 2.0f - 1.0f;
    const float ndcY = screenPoint.y / static_cast<float>(pixelHeight()) * 2.0f - 1.0f;
    const float halfHeight =
        orthographic ? orthographicSize : screenPoint.z * Mathf::Tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    return {ndcX * halfHeight * aspect(), ndcY * halfHeight, screenPoint.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screenPoint) const {
    const Transform* t = transform();
    return t->position() + t->rotation() * ScreenToCamera(screenPoint);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& worldPoint) const {
    const Transform* t = transform();
    const Vector3 local = Quaternion::Inverse(t->rotation()) * (worldPoint - t->position());
    float halfHeight = orthographicSize;
    if (!orthographic) {
        // Points on the camera plane have no projection; keep them finite.
        const float z = Mathf::Abs(local.z) > 1e-7f ? local.z : 1e-7f;
        // Behind a perspective camera z is negative, which mirrors x and y; callers can tell by
        // the negative z returned.
        halfHeight = z * Mathf::Tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    }
    const float ndcX = local.x / (halfHeight * aspect());
    const float ndcY = local.y / halfHeight;
    return {(ndcX + 1.0f) * 0.5f * static_cast<float>(pixelWidth()),
            (ndcY + 1.0f) * 0.5f * static_cast<float>(pixelHeight()), local.z};
}

Ray Camera::ScreenPointToRay(const Vector3& screenPoint) const {
    const Transform* t = transform();
    const Vector3 onNear = ScreenToWorldPoint({screenPoint.x, screenPoint.y, nearClipPlane});
    if (orthographic) return Ray(onNear, t->forward());
    // A perspective ray runs from the camera's position through the near point, so nearClipPlane
    // must not be 0: the two points would coincide and leave no direction.
    return Ray(onNear, onNear - t->position());
}

}  // namespace engine
