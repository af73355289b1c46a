/*
 * Turns a screen position into a camera ray, casts it through the PhysicsWorld and copies the
 * nearest hit into a PointerHit. Construction adds the object to the pipeline and destruction
 * removes it, so the pipeline has to outlive it.
 */
#include "engine/physics/ColliderPointerRaycaster.h"

#include "engine/core/Component.h"
#include "engine/input/PointerPipeline.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"

namespace engine {

ColliderPointerRaycaster::ColliderPointerRaycaster(PointerPipeline& pipeline, const PhysicsWorld& physics)
    : pipeline_(pipeline), physics_(physics) {
    pipeline_.Add(*this, PointerOrder::Physics);
}

ColliderPointerRaycaster::~ColliderPointerRaycaster() {
    pipeline_.Remove(*this);
}

bool ColliderPointerRaycaster::RaycastPointer(const Vector2& screenPosition, PointerHit& hit) {
    Camera* camera = eventCamera ? eventCamera.get() : Camera::main();
    // No usable camera means no hit, and `hit` stays as it was.
    if (!camera || !camera->isActiveAndEnabled()) return false;
    const Ray ray = camera->ScreenPointToRay({screenPosition.x, screenPosition.y, 0});
    // Both masks must contain a layer: a camera culling to layers 0 and 2 (mask 5) casts on layer
    // 0 alone.
    const int mask = static_cast<int>(camera->cullingMask()) & PhysicsWorld::kDefaultRaycastLayers;
    RaycastHit rayHit;
    if (!physics_.Raycast(ray, rayHit, camera->farClipPlane, mask)) return false;
    hit.target = rayHit.collider->gameObject();
    hit.worldPosition = rayHit.point;
    hit.worldNormal = rayHit.normal;
    hit.distance = rayHit.distance;
    hit.mouseMessages = true;
    return true;
}

}  // namespace engine
