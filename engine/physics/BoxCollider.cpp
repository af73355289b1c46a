/*
 * Answers the collider queries for a box that moves, turns and scales with its object. Each query
 * first calls WorldBox to turn the local center and size into a world centre, rotation and half
 * extents, then passes those to a shape helper in detail. Nothing is cached, so a moved transform
 * or an edited size shows in the next query.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/core/Transform.h"
#include "engine/physics/detail/ShapeMath.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(BoxCollider)

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
    t.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
}

void BoxCollider::WorldBox(Vector3& worldCenter, Quaternion& rotation, Vector3& half) const {
    const Transform* t = transform();
    worldCenter = t->TransformPoint(center);
    rotation = t->rotation();
    // Half extents along the box's own axes, not the world's: size (2, 1, 1) under scale (1, 4, 1)
    // gives (1, 2, 0.5).
    half = Vector3::Scale(size, t->lossyScale()) * 0.5f;
}

Bounds BoxCollider::bounds() const {
    Vector3 c, half;
    Quaternion r;
    WorldBox(c, r, half);
    return detail::BoundsBox(c, r, half);
}

Vector3 BoxCollider::ClosestPoint(const Vector3& position) const {
    Vector3 c, half;
    Quaternion r;
    WorldBox(c, r, half);
    return detail::ClosestPointBox(position, c, r, half);
}

float BoxCollider::SignedDistance(const Vector3& position, Vector3& normal) const {
    Vector3 c, half;
    Quaternion r;
    WorldBox(c, r, half);
    const detail::ShapeDistance d = detail::DistanceBox(position, c, r, half);
    normal = d.normal;
    return d.distance;
}

float BoxCollider::DeepestDistance(const Vector3& a, const Vector3& b, Vector3& normal) const {
    Vector3 c, half;
    Quaternion r;
    WorldBox(c, r, half);
    const detail::ShapeDistance d =
        detail::DeepestOnSegment(a, b, [&](const Vector3& p) { return detail::DistanceBox(p, c, r, half); });
    normal = d.normal;
    return d.distance;
}

bool BoxCollider::IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const {
    Vector3 c, half;
    Quaternion r;
    WorldBox(c, r, half);
    detail::ShapeRayHit hit;
    // On a miss the output parameters stay untouched, so callers must read them only after true.
    if (!detail::RayBox(ray, c, r, half, maxDistance, hit)) return false;
    distance = hit.distance;
    normal = hit.normal;
    return true;
}

}  // namespace engine
