/*
 * Keeps the list of enabled colliders and answers ray queries by testing each of them in turn.
 * Register and Unregister keep `index_` and the slot in agreement. A query filters with Accepts,
 * tests with Collider::RaycastUnchecked and orders with Nearer; the three queries differ in how
 * they gather the hits. The enabled state isn't tested again, since membership of the list stands
 * for it.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cassert>

#include "engine/core/World.h"
#include "engine/input/PointerPipeline.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ColliderPointerRaycaster.h"

namespace engine {

// `pointer_` is the last member declared, so the rest of this object is already built when the
// raycaster is handed `*this`, and the raycaster is destroyed before the list it queries.
PhysicsWorld::PhysicsWorld(World& world)
    : world_(world),
      pointer_(std::make_unique<ColliderPointerRaycaster>(world.Service<PointerPipeline>(), *this)) {}

PhysicsWorld::~PhysicsWorld() {
    // Colliders outliving the service (they should not) must not call back into it.
    for (Collider* c : colliders_) c->physics_ = nullptr;
}

// Collider::OnEnable and OnDisable pair these calls through physics_, so a collider is never in the list
// twice and always sits at its index_.
void PhysicsWorld::Register(Collider* collider) {
    collider->index_ = colliders_.size();
    collider->enableOrder_ = nextEnableOrder_++;
    colliders_.push_back(collider);
}

void PhysicsWorld::Unregister(Collider* collider) {
    const std::size_t at = collider->index_;
    assert(at < colliders_.size() && colliders_[at] == collider && "collider not in its world's list");
    // The last collider fills the gap: removing A from [A, B, C] gives [C, B], and C's index_
    // becomes 0. Removing the last one assigns it to itself and pops it.
    Collider* last = colliders_.back();
    colliders_[at] = last;
    last->index_ = at;
    colliders_.pop_back();
}

bool PhysicsWorld::Nearer(const RaycastHit& a, const RaycastHit& b) {
    // Enable orders differ between registered colliders, so hits at equal distances still sort in
    // one fixed way.
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->enableOrder() < b.collider->enableOrder();
}

bool PhysicsWorld::Accepts(const Collider& collider, int layerMask, QueryTriggerInteraction triggers) const {
    const int layer = collider.layer();
    // Tested before the shift, which is undefined for counts outside 0 to 31.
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
        // `hit` holds the best so far, and means nothing until `found` is set; hence the order of
        // this test.
        if (!found || Nearer(candidate, hit)) {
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
    std::sort(hits.begin(), hits.end(), Nearer);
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
        while (at > 0 && Nearer(candidate, results[at - 1])) --at;
        // With capacity 2 and hits at 5, 3 and 4, the buffer goes [5], [3, 5], [3, 4]: the 4 lands
        // at slot 1 and overwrites the 5. A later hit at 9 gets slot 2, past the end, and is
        // skipped.
        if (at >= capacity) continue;
        const int last = count < capacity ? count : capacity - 1;
        for (int i = last; i > at; --i) results[i] = results[i - 1];
        results[at] = candidate;
        if (count < capacity) ++count;
    }
    return count;
}

}  // namespace engine
