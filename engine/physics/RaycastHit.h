#pragma once
// What a physics ray reports about one collider it enters. The collider pointer is valid while that
// collider exists (at least until the end of the frame of the query); keep a Ref to hold on longer.
#include "engine/core/Math.h"

namespace engine {

class Collider;
class GameObject;
class Transform;

// Whether a query sees trigger colliders; UseGlobal follows PhysicsWorld::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;

    // The hit collider's transform and object; null for an empty hit.
    Transform* transform() const;
    GameObject* gameObject() const;
};

}  // namespace engine
