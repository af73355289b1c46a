/*
 * Forwards static query and settings calls to the PhysicsWorld of whichever World is current at
 * the time of the call. The origin-and-direction overloads build a Ray and pass it to the Ray
 * overloads, which look the world up through Current(). Nothing is cached between calls, so a
 * change of current world takes effect with the next one. Without a world, queries report no hit,
 * getters return fixed defaults and setters do nothing.
 */
#include "engine/physics/Physics.h"

#include "engine/core/World.h"

namespace engine {

namespace {

// Service returns a reference, so null here stands for a missing World alone.
PhysicsWorld* Current() {
    World* world = World::Current();
    return world ? &world->Service<PhysicsWorld>() : nullptr;
}

}  // namespace

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      Triggers triggers) {
    // The nearest hit is still worked out in full and then dropped, so this overload saves no
    // work.
    RaycastHit ignored;
    return Raycast(Ray(origin, direction), ignored, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, Triggers triggers) {
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask, Triggers triggers) {
    RaycastHit ignored;
    return Raycast(ray, ignored, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask, Triggers triggers) {
    PhysicsWorld* physics = Current();
    // `&&` keeps a null world from being dereferenced and leaves `hit` untouched.
    return physics && physics->Raycast(ray, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            Triggers triggers) {
    PhysicsWorld* physics = Current();
    if (!physics) return {};
    return physics->RaycastAll(ray, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance, int layerMask, Triggers triggers) {
    return RaycastAll(Ray(origin, direction), maxDistance, layerMask, triggers);
}

int Physics::RaycastNonAlloc(const Ray& ray, RaycastHit* results, int capacity, float maxDistance,
                             int layerMask, Triggers triggers) {
    PhysicsWorld* physics = Current();
    if (!physics) return 0;
    return physics->RaycastNonAlloc(ray, results, capacity, maxDistance, layerMask, triggers);
}

int Physics::RaycastNonAlloc(const Vector3& origin, const Vector3& direction, RaycastHit* results,
                             int capacity, float maxDistance, int layerMask, Triggers triggers) {
    return RaycastNonAlloc(Ray(origin, direction), results, capacity, maxDistance, layerMask, triggers);
}

Vector3 Physics::gravity() {
    PhysicsWorld* physics = Current();
    // The fallback equals the initial value of PhysicsWorld::gravity and has to be kept in step
    // with it.
    return physics ? physics->gravity : Vector3{0, -9.81f, 0};
}

void Physics::setGravity(const Vector3& value) {
    if (PhysicsWorld* physics = Current()) physics->gravity = value;
}

bool Physics::queriesHitTriggers() {
    PhysicsWorld* physics = Current();
    // True without a world, matching the member's initial value.
    return !physics || physics->queriesHitTriggers;
}

void Physics::setQueriesHitTriggers(bool value) {
    if (PhysicsWorld* physics = Current()) physics->queriesHitTriggers = value;
}

}  // namespace engine
