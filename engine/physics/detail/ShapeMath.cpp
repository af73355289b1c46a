/*
 * Answers ray, nearest-point, signed-distance and bounds queries for oriented boxes, spheres and
 * capsules. Box queries turn their input into the box's own axes, work axis by axis and rotate the
 * result back. Capsule queries find the nearest point of the segment and treat it as the centre of
 * a sphere, while the capsule ray combines a cylinder test with the sphere test at each end. The
 * ray tests fill in the hit only when they return true. Sphere and capsule rays take the direction
 * to be of unit length.
 */
#include "engine/physics/detail/ShapeMath.h"

namespace engine::detail {

namespace {

// Smallest direction component that is still divided by; below it the ray counts as parallel to
// that pair of faces.
constexpr float kParallel = 1e-12f;

Vector3 Abs(const Vector3& v) {
    return {Mathf::Abs(v.x), Mathf::Abs(v.y), Mathf::Abs(v.z)};
}

// Any unit vector perpendicular to axis (up when the axis is degenerate).
Vector3 Perpendicular(const Vector3& axis) {
    // The first cross product vanishes for a vertical axis, so the second tries another reference
    // direction.
    Vector3 p = Vector3::Cross(axis, Vector3::Up());
    if (p.SqrMagnitude() < 1e-12f) p = Vector3::Cross(axis, Vector3::Right());
    p = p.Normalized();
    return p == Vector3::Zero() ? Vector3::Up() : p;
}

}  // namespace

// Slab method: the ray is in the box while it is between all three pairs of faces, so it enters at
// the latest of the three entries. With half-size 1 and an origin at x = -5 heading +x, the x
// faces give 4 and 6: distance 4, normal -x.
bool RayBox(const Ray& ray, const Vector3& center, const Quaternion& rotation, const Vector3& halfSize,
            float maxDistance, ShapeRayHit& hit) {
    // Without the absolute value a negative half-size would make the inside test below fail for
    // every point.
    const Vector3 half = Abs(halfSize);
    const Quaternion inverse = Quaternion::Inverse(rotation);
    const Vector3 o = inverse * (ray.origin - center);
    const Vector3 d = inverse * ray.direction;
    if (Mathf::Abs(o.x) <= half.x && Mathf::Abs(o.y) <= half.y && Mathf::Abs(o.z) <= half.z) return false;

    float tMin = Mathf::NegativeInfinity;
    float tMax = Mathf::Infinity;
    int axis = -1;
    float side = 0;
    for (int i = 0; i < 3; ++i) {
        // A parallel ray stays outside this pair of faces for good or is never limited by it.
        if (Mathf::Abs(d[i]) < kParallel) {
            if (Mathf::Abs(o[i]) > half[i]) return false;
            continue;
        }
        float t0 = (-half[i] - o[i]) / d[i];
        float t1 = (half[i] - o[i]) / d[i];
        float s = -1;  // moving towards +: enters through the - face
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        // On a tie the earlier axis keeps the normal, so a ray exactly through an edge gives a
        // stable answer.
        if (t0 > tMin) {
            tMin = t0;
            axis = i;
            side = s;
        }
        tMax = Mathf::Min(tMax, t1);
        if (tMin > tMax) return false;
    }
    // No axis is set when the direction is practically zero. The origin is known to be outside, so
    // a negative entry means the box lies behind.
    if (axis < 0 || tMin < 0 || tMin > maxDistance) return false;
    Vector3 n;
    n[axis] = side;
    hit.distance = tMin;
    hit.normal = rotation * n;
    return true;
}

Vector3 ClosestPointBox(const Vector3& p, const Vector3& center, const Quaternion& rotation,
                        const Vector3& halfSize) {
    const Vector3 half = Abs(halfSize);
    const Vector3 local = Quaternion::Inverse(rotation) * (p - center);
    const Vector3 clamped{Mathf::Clamp(local.x, -half.x, half.x), Mathf::Clamp(local.y, -half.y, half.y),
                          Mathf::Clamp(local.z, -half.z, half.z)};
    // Returning p itself keeps the rounding of two rotations out of the result for points already
    // inside.
    if (clamped == local) return p;
    return center + rotation * clamped;
}

ShapeDistance DistanceBox(const Vector3& p, const Vector3& center, const Quaternion& rotation,
                          const Vector3& halfSize) {
    const Vector3 half = Abs(halfSize);
    const Vector3 local = Quaternion::Inverse(rotation) * (p - center);
    const Vector3 clamped{Mathf::Clamp(local.x, -half.x, half.x), Mathf::Clamp(local.y, -half.y, half.y),
                          Mathf::Clamp(local.z, -half.z, half.z)};
    ShapeDistance out;
    const Vector3 away = local - clamped;
    const float length = away.Magnitude();
    // The clamped point differs from the local one only outside the box, so a positive length
    // tells the two cases apart.
    if (length > 0) {
        out.distance = length;
        out.normal = rotation * (away / length);
        return out;
    }
    // Inside: leave through the nearest face.
    int axis = 0;
    float depth = Mathf::Infinity;
    for (int i = 0; i < 3; ++i) {
        // For half-size (1, 2, 3) and local point (0.5, 0, 0) the gaps are 0.5, 2 and 3, so the
        // result is -0.5 along +x.
        const float toFace = half[i] - Mathf::Abs(local[i]);
        if (toFace < depth) {
            depth = toFace;
            axis = i;
        }
    }
    Vector3 n;
    n[axis] = Mathf::Sign(local[axis]);
    out.distance = -depth;
    out.normal = rotation * n;
    return out;
}

// Each half-edge is rotated and made absolute; their sum is the farthest any corner reaches along
// each world axis. A unit half-size turned 45 degrees about y reaches about 1.414 in x.
Bounds BoundsBox(const Vector3& center, const Quaternion& rotation, const Vector3& halfSize) {
    const Vector3 half = Abs(halfSize);
    const Vector3 ex = Abs(rotation * Vector3{half.x, 0, 0});
    const Vector3 ey = Abs(rotation * Vector3{0, half.y, 0});
    const Vector3 ez = Abs(rotation * Vector3{0, 0, half.z});
    return {center, ex + ey + ez};
}

// Solves t² + 2bt + c = 0 and takes the smaller root, the entry. With the centre 5 ahead and
// radius 1, c = 24, b = -5, disc = 1 and t = 4.
bool RaySphere(const Ray& ray, const Vector3& center, float radius, float maxDistance, ShapeRayHit& hit) {
    const Vector3 m = ray.origin - center;
    const float c = Vector3::Dot(m, m) - radius * radius;
    if (c <= 0) return false;  // origin inside
    const float b = Vector3::Dot(m, ray.direction);
    if (b >= 0) return false;  // pointing away
    const float disc = b * b - c;
    if (disc < 0) return false;
    const float t = -b - Mathf::Sqrt(disc);
    if (t < 0 || t > maxDistance) return false;
    hit.distance = t;
    hit.normal = (ray.GetPoint(t) - center).Normalized();
    return true;
}

Vector3 ClosestPointSphere(const Vector3& p, const Vector3& center, float radius) {
    const Vector3 v = p - center;
    const float length = v.Magnitude();
    if (length <= radius) return p;
    return center + v / length * radius;
}

ShapeDistance DistanceSphere(const Vector3& p, const Vector3& center, float radius) {
    const Vector3 v = p - center;
    const float length = v.Magnitude();
    ShapeDistance out;
    out.distance = length - radius;
    // The centre has no outward direction, so up stands in and avoids a division by zero.
    out.normal = length > 0 ? v / length : Vector3::Up();
    return out;
}

float ClosestOnSegment(const Vector3& p, const Vector3& a, const Vector3& b) {
    const Vector3 ab = b - a;
    const float len2 = Vector3::Dot(ab, ab);
    // A segment of no length yields a, which turns the capsule queries into sphere queries.
    if (len2 <= 0) return 0;
    return Mathf::Clamp01(Vector3::Dot(p - a, ab) / len2);
}

bool RayCapsule(const Ray& ray, const Vector3& a, const Vector3& b, float radius, float maxDistance,
                ShapeRayHit& hit) {
    const Vector3 ba = b - a;
    const Vector3 onAxis = a + ba * ClosestOnSegment(ray.origin, a, b);
    if ((ray.origin - onAxis).SqrMagnitude() <= radius * radius) return false;  // origin inside

    // The capsule is the union of a finite cylinder and two end spheres; the entry into a union seen from
    // outside is the nearest entry into one of its pieces.
    bool found = false;
    ShapeRayHit best;
    best.distance = Mathf::Infinity;
    const float baba = Vector3::Dot(ba, ba);
    if (baba > 0) {
        const Vector3 oa = ray.origin - a;
        const Vector3& rd = ray.direction;
        const float bard = Vector3::Dot(ba, rd);
        const float baoa = Vector3::Dot(ba, oa);
        // The quadratic is scaled by baba so the axis need not be normalised. qa shrinks to zero
        // as the ray lines up with the axis; such a ray can enter only through an end sphere.
        const float qa = baba - bard * bard;
        if (qa > 1e-9f * baba) {
            const float qb = baba * Vector3::Dot(rd, oa) - baoa * bard;
            const float qc = baba * Vector3::Dot(oa, oa) - baoa * baoa - radius * radius * baba;
            const float h = qb * qb - qa * qc;
            if (h >= 0) {
                const float t = (-qb - Mathf::Sqrt(h)) / qa;
                // Position along the axis, scaled by baba: strictly between 0 and baba the hit is
                // on the side, otherwise the end spheres decide. For a = (0, 0, 0), b = (0, 2, 0),
                // radius 0.5 and a ray from (-3, 1, 0) along +x, t = 2.5 and y = 2 of 4.
                const float y = baoa + t * bard;
                if (t >= 0 && y > 0 && y < baba) {
                    found = true;
                    best.distance = t;
                    best.normal = ((oa + rd * t) - ba * (y / baba)).Normalized();
                }
            }
        }
    }
    ShapeRayHit cap;
    // The spheres are cast without a limit; maxDistance is applied once, to the nearest piece.
    if (RaySphere(ray, a, radius, Mathf::Infinity, cap) && cap.distance < best.distance) {
        found = true;
        best = cap;
    }
    if (baba > 0 && RaySphere(ray, b, radius, Mathf::Infinity, cap) && cap.distance < best.distance) {
        found = true;
        best = cap;
    }
    if (!found || best.distance > maxDistance) return false;
    hit = best;
    return true;
}

Vector3 ClosestPointCapsule(const Vector3& p, const Vector3& a, const Vector3& b, float radius) {
    const Vector3 q = a + (b - a) * ClosestOnSegment(p, a, b);
    return ClosestPointSphere(p, q, radius);
}

ShapeDistance DistanceCapsule(const Vector3& p, const Vector3& a, const Vector3& b, float radius) {
    const Vector3 q = a + (b - a) * ClosestOnSegment(p, a, b);
    const Vector3 v = p - q;
    const float length = v.Magnitude();
    ShapeDistance out;
    out.distance = length - radius;
    // On the axis itself the shortest way out is sideways, hence a perpendicular.
    out.normal = length > 0 ? v / length : Perpendicular(b - a);
    return out;
}

Bounds BoundsCapsule(const Vector3& a, const Vector3& b, float radius) {
    const Vector3 r{radius, radius, radius};
    return Bounds::FromMinMax(Vector3::Min(a, b) - r, Vector3::Max(a, b) + r);
}

}  // namespace engine::detail
