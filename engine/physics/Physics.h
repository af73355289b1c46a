/*
 * Offers ray queries and two settings as static functions, so callers need no PhysicsWorld at
 * hand. The queries share their optional arguments: unlimited distance, the default layer mask and
 * the world's own trigger setting. They differ in what comes back: a bool with or without the
 * nearest hit, a new vector of hits, or a count of hits written to the caller's array.
 */
#pragma once
// Static access to the current world's PhysicsWorld (World::Current()), the way behaviour code casts
// rays. Without a current world every query hits nothing. Layer masks default to every layer except
// "Ignore Raycast"; RaycastAll and RaycastNonAlloc give their hits nearest first.
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

// Holds no state: the settings live in the current world, so another world has its own values.
class Physics {
public:
    // A mask bit, not a layer index: 1 << 2 is 4, which stands for layer 2.
    static constexpr int kIgnoreRaycastLayer = PhysicsWorld::kIgnoreRaycastLayer;
    static constexpr int kDefaultRaycastLayers = PhysicsWorld::kDefaultRaycastLayers;
    static constexpr int kAllLayers = PhysicsWorld::kAllLayers;
    using Triggers = QueryTriggerInteraction;

    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                        int layerMask = kDefaultRaycastLayers, Triggers triggers = Triggers::UseGlobal);
    // `hit` is written on true and keeps its old contents on false.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
                        Triggers triggers = Triggers::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = Mathf::Infinity,
                        int layerMask = kDefaultRaycastLayers, Triggers triggers = Triggers::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = kDefaultRaycastLayers, Triggers triggers = Triggers::UseGlobal);

    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity,
                                              int layerMask = kDefaultRaycastLayers,
                                              Triggers triggers = Triggers::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Mathf::Infinity,
                                              int layerMask = kDefaultRaycastLayers,
                                              Triggers triggers = Triggers::UseGlobal);

    // Entries past the returned count are left alone. With capacity 2 and five colliders hit, the
    // two nearest are kept and 2 is returned; a null array or a capacity below 1 gives 0.
    static int RaycastNonAlloc(const Ray& ray, RaycastHit* results, int capacity,
                               float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
                               Triggers triggers = Triggers::UseGlobal);
    static int RaycastNonAlloc(const Vector3& origin, const Vector3& direction, RaycastHit* results,
                               int capacity, float maxDistance = Mathf::Infinity,
                               int layerMask = kDefaultRaycastLayers,
                               Triggers triggers = Triggers::UseGlobal);

    // (0, -9.81, 0) unless changed; a default when there is no current world.
    static Vector3 gravity();
    // Dropped when there is no current world; it isn't kept for a later one.
    static void setGravity(const Vector3& value);
    static bool queriesHitTriggers();
    static void setQueriesHitTriggers(bool value);
};

}  // namespace engine
