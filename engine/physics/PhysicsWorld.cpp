#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/input/PointerPipeline.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ColliderPointerRaycaster.h"

namespace engine {

PhysicsWorld::PhysicsWorld(World& world)
    : world_(world),
      pointer_(std::make_unique<ColliderPointerRaycaster>(world.Service<PointerPipeline>(), *this)) {}

PhysicsWorld::~PhysicsWorld() {
    // Colliders outliving the service (they should not) must not call back into it.
    for (Collider* c : colliders_) c->physics_ = nullptr;
}

void PhysicsWorld::Register(Collider* collider) {
    if (std::find(colliders_.begin(), colliders_.end(), collider) == colliders_.end())
        colliders_.push_back(collider);
}

void PhysicsWorld::Unregister(Collider* collider) {
    auto it = std::find(colliders_.begin(), colliders_.end(), collider);
    if (it != colliders_.end()) colliders_.erase(it);
}

bool PhysicsWorld::Accepts(const Collider& collider, int layerMask, QueryTriggerInteraction triggers) const {
    const int layer = collider.layer();
    if (layer < 0 || layer >= 32) return false;
    if ((static_cast<unsigned>(layerMask) & (1u << layer)) == 0) return false;
    if (collider.isTrigger) {
        if (triggers == QueryTriggerInteraction::Ignore) return false;
        if (triggers == QueryTriggerInteraction::UseGlobal && !queriesHitTriggers) return false;
    }
    return true;
}

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers) const {
    bool found = false;
    RaycastHit candidate;
    for (const Collider* c : colliders_) {
        if (!Accepts(*c, layerMask, triggers) || !c->RaycastUnchecked(ray, candidate, maxDistance)) continue;
        if (!found || candidate.distance < hit.distance) {
            hit = candidate;
            found = true;
        }
    }
    return found;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                                 QueryTriggerInteraction triggers) const {
    std::vector<RaycastHit> hits;
    RaycastHit candidate;
    for (const Collider* c : colliders_) {
        if (Accepts(*c, layerMask, triggers) && c->RaycastUnchecked(ray, candidate, maxDistance)) {
            hits.push_back(candidate);
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

int PhysicsWorld::RaycastNonAlloc(const Ray& ray, RaycastHit* results, int capacity, float maxDistance,
                                  int layerMask, QueryTriggerInteraction triggers) const {
    if (!results || capacity <= 0) return 0;
    int count = 0;
    RaycastHit candidate;
    for (const Collider* c : colliders_) {
        if (!Accepts(*c, layerMask, triggers) || !c->RaycastUnchecked(ray, candidate, maxDistance)) continue;
        // Insertion into the sorted buffer; when it is full the farthest hit falls off.
        int at = count;
        while (at > 0 && results[at - 1].distance > candidate.distance) --at;
        if (at >= capacity) continue;
        const int last = count < capacity ? count : capacity - 1;
        for (int i = last; i > at; --i) results[i] = results[i - 1];
        results[at] = candidate;
        if (count < capacity) ++count;
    }
    return count;
}

}  // namespace engine
