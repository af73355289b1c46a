/*
 * Copies the target's position every `LateUpdate` with `TargetY` added to the height: (2, 1, 3)
 * with 0.5 gives (2, 1.5, 3).
 */
#include "module/interaction/FollowPosition.h"

ENGINE_REGISTER_COMPONENT(FollowPosition)

void FollowPosition::Describe(engine::TypeBuilder<FollowPosition>& t) {
    t.Field("target", &FollowPosition::target).Field("TargetY", &FollowPosition::TargetY);
}

void FollowPosition::LateUpdate() {
    engine::Transform* followed = target.get();
    if (!followed) return;
    const engine::Vector3 p = followed->position();
    transform()->setPosition({p.x, p.y + TargetY, p.z});
}
