#pragma once
// Stands in for a mesh collider with the mesh's box: `center` and `size` are the mesh's local bounds as
// the scene data gives them. Good for ground, walls and props; concave detail is not modelled.
#include "engine/physics/Collider.h"

namespace engine {

class MeshCollider : public Collider {
    ENGINE_COMPONENT(MeshCollider, Collider)

public:
    static void Describe(TypeBuilder<MeshCollider>& t);

    Vector3 center;
    Vector3 size{1, 1, 1};
    bool convex = false;  // kept for the scene data; the box is convex either way

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& position) const override;
    float SignedDistance(const Vector3& position, Vector3& normal) const override;

protected:
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const override;

private:
    void WorldBox(Vector3& worldCenter, Quaternion& rotation, Vector3& half) const;
};

}  // namespace engine
