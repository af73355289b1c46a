/*
 * Answers bounds, closest-point, distance and ray queries for a sphere. Each query first has
 * WorldSphere work out the world centre and radius from the current transform, so nothing cached
 * can go stale when the object moves or is rescaled; all but bounds then pass them to the shape
 * helpers.
 */
#include "engine/physics/SphereCollider.h"

#include "engine/core/Transform.h"
#include "engine/physics/detail/ShapeMath.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SphereCollider)

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
    t.Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
}

void SphereCollider::WorldSphere(Vector3& worldCenter, float& worldRadius) const {
    const Transform* t = transform();
    worldCenter = t->TransformPoint(center);
    // One factor for all axes keeps the shape a sphere: radius 0.5 under a scale of (1, 3, 2)
    // becomes 1.5. Abs makes a negative radius count as its size.
    worldRadius = Mathf::Abs(radius) * detail::MaxAbs(t->lossyScale());
}

Bounds SphereCollider::bounds() const {
    Vector3 c;
    float r = 0;
    WorldSphere(c, r);
    return {c, Vector3{r, r, r}};
}

Vector3 SphereCollider::ClosestPoint(const Vector3& position) const {
    Vector3 c;
    float r = 0;
    WorldSphere(c, r);
    return detail::ClosestPointSphere(position, c, r);
}

float SphereCollider::SignedDistance(const Vector3& position, Vector3& normal) const {
    Vector3 c;
    float r = 0;
    WorldSphere(c, r);
    const detail::ShapeDistance d = detail::DistanceSphere(position, c, r);
    normal = d.normal;
    return d.distance;
}

float SphereCollider::DeepestDistance(const Vector3& a, const Vector3& b, Vector3& normal) const {
    Vector3 c;
    float r = 0;
    WorldSphere(c, r);
    const detail::ShapeDistance d =
        detail::DeepestOnSegment(a, b, [&](const Vector3& p) { return detail::DistanceSphere(p, c, r); });
    normal = d.normal;
    return d.distance;
}

bool SphereCollider::IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const {
    Vector3 c;
    float r = 0;
    WorldSphere(c, r);
    detail::ShapeRayHit hit;
    // On a miss distance and normal keep their old values, so they mean something only after true.
    if (!detail::RaySphere(ray, c, r, maxDistance, hit)) return false;
    distance = hit.distance;
    normal = hit.normal;
    return true;
}

}  // namespace engine
