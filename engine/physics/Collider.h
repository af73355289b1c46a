#pragma once
// Base of the shapes that physics queries hit and the character mover collides with. A collider takes part
// while its object is active in the hierarchy and the component is enabled: it joins its world's
// PhysicsWorld on enable and leaves it on disable, so colliders of deactivated roots (a hidden scene) and
// destroyed objects are invisible to queries. Its layer is its object's. World-space shapes follow the
// Transform's position, rotation and lossy scale.
#include <cstddef>
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

class PhysicsWorld;

class Collider : public Component {
    ENGINE_COMPONENT(Collider, Component)

public:
    static void Describe(TypeBuilder<Collider>& t);
    ~Collider() override;

    // Triggers are seen by queries that ask for them and never block the character mover.
    bool isTrigger = false;

    int layer() const;
    // World-space axis-aligned box around the shape.
    virtual Bounds bounds() const = 0;
    // The shape alone, whatever its layer or trigger flag; false while it is not active and enabled.
    // A ray starting inside the shape does not hit it.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;
    // The point of the shape nearest to position; position itself when it lies inside.
    virtual Vector3 ClosestPoint(const Vector3& position) const = 0;
    // Distance from position to the surface, negative inside, with the outward normal there (for a point
    // inside: the way out through the nearest part of the surface).
    virtual float SignedDistance(const Vector3& position, Vector3& normal) const = 0;
    // The lowest signed distance of segment a-b to the shape, with the normal there. The shapes resolve
    // their world geometry once for the whole search.
    virtual float DeepestDistance(const Vector3& a, const Vector3& b, Vector3& normal) const;
    // Rises with each enable in the world: queries rank equally near hits by it, so their results do not
    // depend on where the collider sits in the world's unordered list.
    std::uint64_t enableOrder() const { return enableOrder_; }

protected:
    // The world-space shape against a ray with a unit direction; distance and normal of the entry.
    virtual bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vector3& normal) const = 0;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    bool RaycastUnchecked(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    PhysicsWorld* physics_ = nullptr;  // set while registered
    std::size_t index_ = 0;            // its slot in the world's list while registered
    std::uint64_t enableOrder_ = 0;
};

}  // namespace engine
