#pragma once
// The physics world's raycaster of the pointer pipeline (PointerPipeline.h), owned by the PhysicsWorld and
// asked after the UI: the ray goes through `eventCamera`, or Camera::main() while none is set, up to the
// camera's far plane, on its culling mask minus "Ignore Raycast"; the nearest collider's object is the hit,
// and it also takes the "OnMouse..." messages.
#include "engine/core/Object.h"
#include "engine/input/PointerRaycaster.h"

namespace engine {

class Camera;
class PhysicsWorld;
class PointerPipeline;

class ColliderPointerRaycaster final : public PointerRaycaster {
public:
    ColliderPointerRaycaster(PointerPipeline& pipeline, const PhysicsWorld& physics);
    ~ColliderPointerRaycaster() override;
    ColliderPointerRaycaster(const ColliderPointerRaycaster&) = delete;
    ColliderPointerRaycaster& operator=(const ColliderPointerRaycaster&) = delete;

    Ref<Camera> eventCamera;

    bool RaycastPointer(const Vector2& screenPosition, PointerHit& hit) override;

private:
    PointerPipeline& pipeline_;
    const PhysicsWorld& physics_;
};

}  // namespace engine
