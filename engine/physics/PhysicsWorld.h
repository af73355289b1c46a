#pragma once
// The physics scene of one World (a world service: `world.Service<PhysicsWorld>()`): the colliders that
// are active and enabled, and the ray queries over them. The list is unordered (a collider keeps its slot
// and leaves by swapping with the last, so joining and leaving cost O(1)); queries rank equal distances by
// Collider::enableOrder, which keeps their results independent of the list's order. Queries are brute
// force over the colliders, which is plenty for the object counts of a companion scene. It also owns the
// pointer pipeline's raycaster for colliders (ColliderPointerRaycaster). Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

class Collider;
class ColliderPointerRaycaster;
class World;

class PhysicsWorld {
public:
    static constexpr int kIgnoreRaycastLayer = 1 << 2;
    static constexpr int kDefaultRaycastLayers = ~kIgnoreRaycastLayer;
    static constexpr int kAllLayers = ~0;

    explicit PhysicsWorld(World& world);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Vector3 gravity{0, -9.81f, 0};
    // What QueryTriggerInteraction::UseGlobal means.
    bool queriesHitTriggers = true;

    // The nearest hit. Directions need not be unit length; a zero direction or a negative distance hits
    // nothing.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                 int layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // Every hit, nearest first (one per collider).
    std::vector<RaycastHit> RaycastAll(
        const Ray& ray, float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // The nearest `capacity` hits, nearest first, written to results; returns how many. Allocates nothing.
    int RaycastNonAlloc(const Ray& ray, RaycastHit* results, int capacity,
                        float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;

    // Whether a collider passes a query's layer mask and trigger rule.
    bool Accepts(const Collider& collider, int layerMask, QueryTriggerInteraction triggers) const;
    // The order of query results: nearer first, then the earlier enabled.
    static bool Nearer(const RaycastHit& a, const RaycastHit& b);

    // In no particular order.
    const std::vector<Collider*>& colliders() const { return colliders_; }
    ColliderPointerRaycaster& pointerRaycaster() { return *pointer_; }
    World& world() const { return world_; }

private:
    friend class Collider;
    void Register(Collider* collider);
    void Unregister(Collider* collider);

    World& world_;
    std::vector<Collider*> colliders_;
    std::uint64_t nextEnableOrder_ = 1;
    std::unique_ptr<ColliderPointerRaycaster> pointer_;
};

}  // namespace engine
