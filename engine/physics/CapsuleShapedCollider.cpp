/*
 * Answers the collider queries for a capsule by asking the derived class for its world segment and
 * radius through WorldCapsule, then handing them to the shape helpers in detail. The capsule is
 * fetched anew for each query, so no state is kept here and a derived class need only keep
 * WorldCapsule right.
 */
#include "engine/physics/CapsuleShapedCollider.h"

#include "engine/physics/detail/ShapeMath.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CapsuleShapedCollider)

Bounds CapsuleShapedCollider::bounds() const {
    Vector3 a, b;
    float r = 0;
    WorldCapsule(a, b, r);
    return detail::BoundsCapsule(a, b, r);
}

Vector3 CapsuleShapedCollider::ClosestPoint(const Vector3& position) const {
    Vector3 a, b;
    float r = 0;
    WorldCapsule(a, b, r);
    return detail::ClosestPointCapsule(position, a, b, r);
}

float CapsuleShapedCollider::SignedDistance(const Vector3& position, Vector3& normal) const {
    Vector3 a, b;
    float r = 0;
    WorldCapsule(a, b, r);
    const detail::ShapeDistance d = detail::DistanceCapsule(position, a, b, r);
    normal = d.normal;
    return d.distance;
}

float CapsuleShapedCollider::DeepestDistance(const Vector3& from, const Vector3& to, Vector3& normal) const {
    Vector3 a, b;
    float r = 0;
    WorldCapsule(a, b, r);
    // Here a and b are this capsule's own core; from and to are the querying segment, whose own
    // radius the caller still has to account for.
    const detail::ShapeDistance d = detail::DeepestOnSegment(
        from, to, [&](const Vector3& p) { return detail::DistanceCapsule(p, a, b, r); });
    normal = d.normal;
    return d.distance;
}

bool CapsuleShapedCollider::IntersectRay(const Ray& ray, float maxDistance, float& distance,
                                         Vector3& normal) const {
    Vector3 a, b;
    float r = 0;
    WorldCapsule(a, b, r);
    detail::ShapeRayHit hit;
    if (!detail::RayCapsule(ray, a, b, r, maxDistance, hit)) return false;
    distance = hit.distance;
    normal = hit.normal;
    return true;
}

}  // namespace engine
