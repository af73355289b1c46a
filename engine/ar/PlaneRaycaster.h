#pragma once
// The AR raycast manager: rays from screen points (through the device camera) or world rays against the
// planes a PlaneTracker tracks. A hit is reported once per plane with the narrowest kind the mask and the
// device allow (within the polygon, then within the bounds, then on the infinite plane); hits come
// nearest first. The camera is `raycastCamera`, else the first session's device camera, else the main
// camera; the tracker is `planeTracker`, else the first one in the world.
//
// While enabled it is also the pointer pipeline's last raycaster (PointerPipeline.h), after the UI and the
// colliders: a press that reaches no UI element and no collider goes to the object of the nearest plane
// under it, hit within `pointerMask`.
#include <vector>

#include "engine/ar/TrackableMask.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/input/PointerRaycaster.h"

namespace engine {

class Camera;
class PlaneTracker;

class PlaneRaycaster : public Component, public PointerRaycaster {
    ENGINE_COMPONENT(PlaneRaycaster, Component)

public:
    static void Describe(TypeBuilder<PlaneRaycaster>& t);

    Ref<PlaneTracker> planeTracker;
    Ref<Camera> raycastCamera;
    // What a pointer press may hit: by default only within a plane's polygon, where the plane is seen.
    int pointerMask = TrackableMask::kPlaneWithinPolygon;

    // True when something was hit; `hits` is cleared first.
    bool Raycast(const Vector2& screenPoint, std::vector<PlaneHit>& hits, int mask = TrackableMask::kPlanes);
    bool Raycast(const Ray& ray, std::vector<PlaneHit>& hits, int mask = TrackableMask::kPlanes,
                 float maxDistance = Mathf::Infinity);

    Camera* ResolveCamera();

    bool RaycastPointer(const Vector2& screenPosition, PointerHit& hit) override;

    void OnEnable() override;
    void OnDisable() override;

private:
    PlaneTracker* ResolveTracker();

    std::vector<PlaneHit> pointerHits_;  // reused by every press
};

}  // namespace engine
