/*
 * Ties a collider's enabled state to its slot in the PhysicsWorld and turns a shape's own ray test
 * into a RaycastHit. `physics_` is both the link and the registered flag: OnEnable sets it,
 * OnDisable and the destructor use it to leave. World queries go straight to RaycastUnchecked,
 * while Raycast first checks the enabled state itself.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/ShapeMath.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Collider)

void Collider::Describe(TypeBuilder<Collider>& t) {
    t.Field("isTrigger", &Collider::isTrigger);
}

Collider::~Collider() {
    if (physics_) physics_->Unregister(this);
}

int Collider::layer() const {
    return gameObject() ? gameObject()->layer() : 0;
}

void Collider::OnEnable() {
    // A second enable must not take a second slot.
    if (physics_) return;
    physics_ = &world().Service<PhysicsWorld>();
    physics_->Register(this);
}

void Collider::OnDisable() {
    if (!physics_) return;
    physics_->Unregister(this);
    physics_ = nullptr;
}

float Collider::DeepestDistance(const Vector3& a, const Vector3& b, Vector3& normal) const {
    const detail::ShapeDistance d = detail::DeepestOnSegment(a, b, [this](const Vector3& p) {
        detail::ShapeDistance at;
        at.distance = SignedDistance(p, at.normal);
        return at;
    });
    normal = d.normal;
    return d.distance;
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    if (!isActiveAndEnabled()) return false;
    return RaycastUnchecked(ray, hit, maxDistance);
}

bool Collider::RaycastUnchecked(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    const Ray unit(ray.origin, ray.direction);
    // Written as a negation so that a NaN distance is refused along with negative ones.
    if (unit.direction == Vector3::Zero() || !(maxDistance >= 0)) return false;
    float distance = 0;
    Vector3 normal;
    // A miss returns before `hit` is touched.
    if (!IntersectRay(unit, maxDistance, distance, normal)) return false;
    hit.point = unit.GetPoint(distance);
    hit.normal = normal;
    hit.distance = distance;
    hit.collider = const_cast<Collider*>(this);
    return true;
}

}  // namespace engine
