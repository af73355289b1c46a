#pragma once
// The AR raycast manager: rays from screen points (through the device camera) or world rays against the
// planes a PlaneTracker tracks. A hit is reported once per plane with the narrowest kind the mask and the
// device allow (within the polygon, then within the bounds, then on the infinite plane); hits come
// nearest first. The camera is `raycastCamera`, else the first session's device camera, else the main
// camera; the tracker is `planeTracker`, else the first one in the world.
#include <vector>

#include "engine/ar/TrackableMask.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class PlaneTracker;

class PlaneRaycaster : public Component {
    ENGINE_COMPONENT(PlaneRaycaster, Component)

public:
    static void Describe(TypeBuilder<PlaneRaycaster>& t);

    Ref<PlaneTracker> planeTracker;
    Ref<Camera> raycastCamera;

    // True when something was hit; `hits` is cleared first.
    bool Raycast(const Vector2& screenPoint, std::vector<PlaneHit>& hits, int mask = TrackableMask::kPlanes);
    bool Raycast(const Ray& ray, std::vector<PlaneHit>& hits, int mask = TrackableMask::kPlanes,
                 float maxDistance = Mathf::Infinity);

    Camera* ResolveCamera();

private:
    PlaneTracker* ResolveTracker();
};

}  // namespace engine
