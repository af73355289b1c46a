#pragma once
// A sphere: `center` in local space, `radius` scaled by the largest axis of the lossy scale.
#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider, Collider)

public:
    static void Describe(TypeBuilder<SphereCollider>& t);

    Vector3 center;
    float radius = 0.5f;

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& position) const override;
    float SignedDistance(const Vector3& position, Vector3& normal) const override;
    float DeepestDistance(const Vector3& a, const Vector3& b, Vector3& normal) const override;

protected:
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const override;

private:
    void WorldSphere(Vector3& worldCenter, float& worldRadius) const;
};

}  // namespace engine
