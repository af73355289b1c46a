#pragma once
// A box: `center` and `size` in the object's local space (rotated and scaled with it).
#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider, Collider)

public:
    static void Describe(TypeBuilder<BoxCollider>& t);

    Vector3 center;
    Vector3 size{1, 1, 1};

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& position) const override;
    float SignedDistance(const Vector3& position, Vector3& normal) const override;
    float DeepestDistance(const Vector3& a, const Vector3& b, Vector3& normal) const override;

protected:
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const override;

private:
    void WorldBox(Vector3& worldCenter, Quaternion& rotation, Vector3& half) const;
};

}  // namespace engine
