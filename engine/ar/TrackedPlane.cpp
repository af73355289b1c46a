/*
 * Answers geometric questions about one plane in its own space, where a Vector2 holds local x and
 * local z. ToPlaneSpace brings a world point there for PolygonContains and BoundsContain, and
 * WorldBoundary goes the other way. Everything is worked out on each call from the transform and
 * boundary, so results follow the latest update.
 */
#include "engine/ar/TrackedPlane.h"

#include <algorithm>

#include "engine/core/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(TrackedPlane)

Vector3 TrackedPlane::normal() const {
    return transform()->up();
}

Vector3 TrackedPlane::center() const {
    return transform()->position();
}

// A boundary spanning -1 to 3 in x and 0 to 2 in y gives (2, 1) here and (1, 1) from
// centerInPlaneSpace.
Vector2 TrackedPlane::extents() const {
    if (boundary.empty()) return {};
    Vector2 lo = boundary.front(), hi = boundary.front();
    for (const Vector2& p : boundary) {
        lo = Vector2{std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = Vector2{std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return Vector2{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f};
}

Vector2 TrackedPlane::centerInPlaneSpace() const {
    if (boundary.empty()) return {};
    Vector2 lo = boundary.front(), hi = boundary.front();
    for (const Vector2& p : boundary) {
        lo = Vector2{std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = Vector2{std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return Vector2{(hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f};
}

Vector2 TrackedPlane::ToPlaneSpace(const Vector3& worldPoint) const {
    const Transform* t = transform();
    // Undoes the pose in reverse order, position first and then rotation. Scale is not used, which
    // matches WorldBoundary.
    const Vector3 local = Quaternion::Inverse(t->rotation()) * (worldPoint - t->position());
    return Vector2{local.x, local.z};
}

bool TrackedPlane::PolygonContains(const Vector2& p) const {
    // Even-odd rule: concave boundaries are fine.
    bool inside = false;
    const size_t n = boundary.size();
    // j starts at the last point so that the closing edge is tested too. With no points the loop
    // does not run and the result is false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vector2& a = boundary[i];
        const Vector2& b = boundary[j];
        // The first test holds only if the edge's ends lie on different sides of p's y, so the
        // division never meets a zero height. Each crossing to the right of p flips the result.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool TrackedPlane::BoundsContain(const Vector2& p) const {
    if (boundary.empty()) return false;
    const Vector2 c = centerInPlaneSpace();
    const Vector2 e = extents();
    return p.x >= c.x - e.x && p.x <= c.x + e.x && p.y >= c.y - e.y && p.y <= c.y + e.y;
}

std::vector<Vector3> TrackedPlane::WorldBoundary() const {
    std::vector<Vector3> out;
    out.reserve(boundary.size());
    const Transform* t = transform();
    const Quaternion r = t->rotation();
    const Vector3 o = t->position();
    for (const Vector2& p : boundary) out.push_back(o + r * Vector3{p.x, 0, p.y});
    return out;
}

}  // namespace engine
