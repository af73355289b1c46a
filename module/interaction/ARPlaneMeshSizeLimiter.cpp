/*
 * Destroys the object of every plane that the tracker beside it currently lists, when
 * RemoveAllPlanes is called. Awake looks the tracker up on the same object and has to run first;
 * without a tracker the request does nothing.
 */
#include "module/interaction/ARPlaneMeshSizeLimiter.h"

#include "engine/ar/PlaneTracker.h"
#include "engine/ar/TrackedPlane.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

ENGINE_REGISTER_COMPONENT(ARPlaneMeshSizeLimiter)

void ARPlaneMeshSizeLimiter::Describe(engine::TypeBuilder<ARPlaneMeshSizeLimiter>& t) {
    t.Field("maxPlaneWidth", &ARPlaneMeshSizeLimiter::maxPlaneWidth)
        .Field("maxPlaneHeight", &ARPlaneMeshSizeLimiter::maxPlaneHeight)
        .Method("RemoveAllPlanes", &ARPlaneMeshSizeLimiter::RemoveAllPlanes);
}

void ARPlaneMeshSizeLimiter::Awake() {
    arPlaneManager = GetComponent<engine::PlaneTracker>();
}

void ARPlaneMeshSizeLimiter::RemoveAllPlanes() {
    if (!arPlaneManager) return;
    for (engine::TrackedPlane* plane : arPlaneManager->trackables()) world().Destroy(plane->gameObject());
}
