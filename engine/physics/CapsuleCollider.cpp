/*
 * Places a capsule in the world from local settings: the core segment and radius computed here
 * feed the queries inherited from the base class, and are recomputed on each call.
 */
#include "engine/physics/CapsuleCollider.h"

#include "engine/core/Transform.h"
#include "engine/physics/detail/ShapeMath.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CapsuleCollider)

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
    t.Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
}

void CapsuleCollider::WorldCapsule(Vector3& a, Vector3& b, float& worldRadius) const {
    const Transform* t = transform();
    const int axis = Mathf::Clamp(direction, 0, 2);
    const Vector3 scale = t->lossyScale();
    const float across = Mathf::Max(Mathf::Abs(scale[(axis + 1) % 3]), Mathf::Abs(scale[(axis + 2) % 3]));
    worldRadius = Mathf::Abs(radius) * across;
    // The caps take one radius from each half: height 2 and radius 0.5 at scale 1 leave 0.5 each
    // side of the centre; at zero both ends coincide.
    const float halfCore = Mathf::Max(Mathf::Abs(height * scale[axis]) * 0.5f - worldRadius, 0.0f);
    Vector3 localAxis;
    localAxis[axis] = 1;
    const Vector3 c = t->TransformPoint(center);
    const Vector3 worldAxis = t->rotation() * localAxis;
    a = c - worldAxis * halfCore;
    b = c + worldAxis * halfCore;
}

}  // namespace engine
