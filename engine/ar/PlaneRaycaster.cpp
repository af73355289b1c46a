/*
 * Intersects rays with the tracked planes and returns the hits sorted by distance. Screen points
 * become rays through the resolved camera and then take the same path as world rays; pointer
 * presses use the screen path with their own mask and report only the first hit. The device's
 * supported kinds further narrow the mask of every cast.
 */
#include "engine/ar/PlaneRaycaster.h"

#include <algorithm>
#include <cmath>

#include "engine/ar/ArDevice.h"
#include "engine/ar/ArTrackingSession.h"
#include "engine/ar/PlaneTracker.h"
#include "engine/ar/TrackedPlane.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/PointerPipeline.h"
#include "engine/render/Camera.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(PlaneRaycaster)

void PlaneRaycaster::Describe(TypeBuilder<PlaneRaycaster>& t) {
    t.Field("planeTracker", &PlaneRaycaster::planeTracker)
        .Field("raycastCamera", &PlaneRaycaster::raycastCamera)
        .Field("pointerMask", &PlaneRaycaster::pointerMask);
}

void PlaneRaycaster::OnEnable() {
    world().Service<PointerPipeline>().Add(*this, PointerOrder::Planes);
}

void PlaneRaycaster::OnDisable() {
    world().Service<PointerPipeline>().Remove(*this);
}

bool PlaneRaycaster::RaycastPointer(const Vector2& screenPosition, PointerHit& hit) {
    if (!Raycast(screenPosition, pointerHits_, pointerMask)) return false;
    // Raycast sorts by distance and returned true, so the list is not empty and its front is the
    // nearest plane.
    const PlaneHit& nearest = pointerHits_.front();
    TrackedPlane* plane = nearest.plane.get();
    if (!plane) return false;
    hit.target = plane->gameObject();
    hit.worldPosition = nearest.pose.position;
    hit.worldNormal = plane->normal();
    hit.distance = nearest.distance;
    return true;
}

PlaneTracker* PlaneRaycaster::ResolveTracker() {
    // The tracker found is stored, so later calls skip the search while the reference holds.
    if (!planeTracker) planeTracker = world().FindObjectOfType<PlaneTracker>();
    return planeTracker.get();
}

Camera* PlaneRaycaster::ResolveCamera() {
    // An assigned camera that is inactive or disabled is passed over for the session's device
    // camera, then the main camera.
    if (raycastCamera && raycastCamera->isActiveAndEnabled()) return raycastCamera.get();
    if (auto* session = world().FindObjectOfType<ArTrackingSession>(); session && session->deviceCamera)
        return session->deviceCamera.get();
    return Camera::main();
}

bool PlaneRaycaster::Raycast(const Vector2& screenPoint, std::vector<PlaneHit>& hits, int mask) {
    hits.clear();
    Camera* camera = ResolveCamera();
    if (!camera) return false;
    // The camera's far clip plane bounds the cast, so planes beyond the view range are not hit.
    return Raycast(camera->ScreenPointToRay(Vector3{screenPoint.x, screenPoint.y, 0}), hits, mask,
                   camera->farClipPlane);
}

bool PlaneRaycaster::Raycast(const Ray& ray, std::vector<PlaneHit>& hits, int mask, float maxDistance) {
    hits.clear();
    PlaneTracker* tracker = ResolveTracker();
    // The replayed device answers polygon and bounds only, so a mask asking just for infinite
    // planes becomes 0 and the cast misses.
    mask &= world().Service<ArDevice>().supportedHitKinds();
    if (!tracker || mask == 0) return false;
    // Unit length makes the computed distance a world distance that can be compared with
    // maxDistance.
    const Vector3 dir = ray.direction.Normalized();
    if (dir.SqrMagnitude() < 1e-12f) return false;
    for (TrackedPlane* plane : tracker->trackables()) {
        const Vector3 n = plane->normal();
        const float denom = Vector3::Dot(n, dir);
        // A ray almost parallel to the plane would divide by nearly zero. Taking the absolute
        // value lets planes be hit from either side.
        if (std::fabs(denom) < 1e-6f) continue;
        // From 2 units above a plane with an upward normal, looking straight down, this is -2 / -1
        // = 2. A plane behind the origin gives a negative distance and is skipped.
        const float distance = Vector3::Dot(plane->center() - ray.origin, n) / denom;
        if (distance < 0 || distance > maxDistance) continue;
        const Vector3 point = ray.origin + dir * distance;
        const Vector2 local = plane->ToPlaneSpace(point);
        int kind = 0;
        // Tested from narrowest to widest, so a point outside the polygon but inside the bounds
        // counts as a bounds hit, and only if the mask includes bounds.
        if ((mask & TrackableMask::kPlaneWithinPolygon) && plane->PolygonContains(local))
            kind = TrackableMask::kPlaneWithinPolygon;
        else if ((mask & TrackableMask::kPlaneWithinBounds) && plane->BoundsContain(local))
            kind = TrackableMask::kPlaneWithinBounds;
        else if (mask & TrackableMask::kPlaneWithinInfinity)
            kind = TrackableMask::kPlaneWithinInfinity;
        if (kind == 0) continue;
        hits.push_back(
            PlaneHit{Pose{point, plane->transform()->rotation()}, distance, kind, plane->trackableId, plane});
    }
    // The stable sort keeps planes at equal distance in the tracker's order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const PlaneHit& a, const PlaneHit& b) { return a.distance < b.distance; });
    return !hits.empty();
}

}  // namespace engine
