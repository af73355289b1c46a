#pragma once
// World-space shape queries shared by the colliders and the character mover: oriented boxes, spheres and
// capsules (a segment a-b with a radius). Rays start outside the shape or miss it: a ray whose origin lies
// inside a shape reports no hit, so casts from inside a volume see only what is around it.
#include "engine/core/Math.h"

namespace engine::detail {

struct ShapeRayHit {
    float distance = 0;
    Vector3 normal;
};

// Signed distance from a point to a shape's surface (negative inside) and the outward unit normal there.
struct ShapeDistance {
    float distance = 0;
    Vector3 normal = Vector3::Up();
};

// Box: centre, rotation and half-size in world units.
bool RayBox(const Ray& ray, const Vector3& center, const Quaternion& rotation, const Vector3& half,
            float maxDistance, ShapeRayHit& hit);
Vector3 ClosestPointBox(const Vector3& p, const Vector3& center, const Quaternion& rotation,
                        const Vector3& half);
ShapeDistance DistanceBox(const Vector3& p, const Vector3& center, const Quaternion& rotation,
                          const Vector3& half);
Bounds BoundsBox(const Vector3& center, const Quaternion& rotation, const Vector3& half);

bool RaySphere(const Ray& ray, const Vector3& center, float radius, float maxDistance, ShapeRayHit& hit);
Vector3 ClosestPointSphere(const Vector3& p, const Vector3& center, float radius);
ShapeDistance DistanceSphere(const Vector3& p, const Vector3& center, float radius);

bool RayCapsule(const Ray& ray, const Vector3& a, const Vector3& b, float radius, float maxDistance,
                ShapeRayHit& hit);
Vector3 ClosestPointCapsule(const Vector3& p, const Vector3& a, const Vector3& b, float radius);
ShapeDistance DistanceCapsule(const Vector3& p, const Vector3& a, const Vector3& b, float radius);
Bounds BoundsCapsule(const Vector3& a, const Vector3& b, float radius);

// Parameter in [0, 1] of the point of segment a-b nearest to p.
float ClosestOnSegment(const Vector3& p, const Vector3& a, const Vector3& b);

// Largest absolute component.
inline float MaxAbs(const Vector3& v) {
    return Mathf::Max(Mathf::Abs(v.x), Mathf::Max(Mathf::Abs(v.y), Mathf::Abs(v.z)));
}

}  // namespace engine::detail
