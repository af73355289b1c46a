#pragma once
// A capsule: `center` in local space, `height` (end to end, caps included) along the local axis
// `direction` (0 x, 1 y, 2 z). The height scales with that axis of the lossy scale, the radius with the
// larger of the other two; a height below twice the radius gives a sphere.
#include "engine/physics/Collider.h"

namespace engine {

class CapsuleCollider : public Collider {
    ENGINE_COMPONENT(CapsuleCollider, Collider)

public:
    static void Describe(TypeBuilder<CapsuleCollider>& t);

    Vector3 center;
    float radius = 0.5f;
    float height = 2;
    int direction = 1;

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& position) const override;
    float SignedDistance(const Vector3& position, Vector3& normal) const override;

    // The world-space core segment and radius.
    void WorldCapsule(Vector3& a, Vector3& b, float& worldRadius) const;

protected:
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const override;
};

}  // namespace engine
