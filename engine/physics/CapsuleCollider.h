#pragma once
// A capsule: `center` in local space, `height` (end to end, caps included) along the local axis
// `direction` (0 x, 1 y, 2 z). The height scales with that axis of the lossy scale, the radius with the
// larger of the other two; a height below twice the radius gives a sphere.
#include "engine/physics/CapsuleShapedCollider.h"

namespace engine {

class CapsuleCollider : public CapsuleShapedCollider {
    ENGINE_COMPONENT(CapsuleCollider, CapsuleShapedCollider)

public:
    static void Describe(TypeBuilder<CapsuleCollider>& t);

    Vector3 center;
    float radius = 0.5f;
    float height = 2;
    int direction = 1;

    // The world-space core segment and radius.
    void WorldCapsule(Vector3& a, Vector3& b, float& worldRadius) const override;
};

}  // namespace engine
