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

// The lowest signed distance of segment a-b to a convex shape, with the normal there. distanceAt(p) gives
// the ShapeDistance of a point; the signed distance to a convex shape is convex along a segment, so a
// golden-section search finds the minimum.
template <class DistanceAt>
ShapeDistance DeepestOnSegment(const Vector3& a, const Vector3& b, DistanceAt&& distanceAt) {
    constexpr int kSearchIterations = 32;
    constexpr float kGolden = 0.618033988f;
    ShapeDistance best = distanceAt(a);
    if ((b - a).SqrMagnitude() < 1e-12f) return best;
    auto consider = [&](const ShapeDistance& d) {
        if (d.distance < best.distance) best = d;
    };
    consider(distanceAt(b));
    float lo = 0, hi = 1;
    float x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
    ShapeDistance f1 = distanceAt(Vector3::LerpUnclamped(a, b, x1));
    ShapeDistance f2 = distanceAt(Vector3::LerpUnclamped(a, b, x2));
    for (int i = 0; i < kSearchIterations; ++i) {
        if (f1.distance <= f2.distance) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - kGolden * (hi - lo);
            f1 = distanceAt(Vector3::LerpUnclamped(a, b, x1));
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + kGolden * (hi - lo);
            f2 = distanceAt(Vector3::LerpUnclamped(a, b, x2));
        }
    }
    consider(f1);
    consider(f2);
    return best;
}

// Largest absolute component.
inline float MaxAbs(const Vector3& v) {
    return Mathf::Max(Mathf::Abs(v.x), Mathf::Max(Mathf::Abs(v.y), Mathf::Abs(v.z)));
}

}  // namespace engine::detail
