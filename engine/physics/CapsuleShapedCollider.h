#pragma once
// Base of the colliders whose world shape is a capsule (the capsule collider and the character mover): they
// say where their capsule is; the queries are answered here.
#include "engine/physics/Collider.h"

namespace engine {

class CapsuleShapedCollider : public Collider {
    ENGINE_COMPONENT(CapsuleShapedCollider, Collider)

public:
    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& position) const override;
    float SignedDistance(const Vector3& position, Vector3& normal) const override;
    float DeepestDistance(const Vector3& a, const Vector3& b, Vector3& normal) const override;

    // The capsule in world space: the segment a–b swept by the radius.
    virtual void WorldCapsule(Vector3& a, Vector3& b, float& worldRadius) const = 0;

protected:
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const override;
};

}  // namespace engine
