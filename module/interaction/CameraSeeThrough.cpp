/*
 * Casts one ray per frame towards the companion and keeps the object it last switched in
 * lastHitObject. Messages go out only when the hit object changes, not on every frame it stays in
 * the way.
 */
#include "module/interaction/CameraSeeThrough.h"

#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

ENGINE_REGISTER_COMPONENT(CameraSeeThrough)

void CameraSeeThrough::Describe(engine::TypeBuilder<CameraSeeThrough>& t) {
    t.Field("Target_Bexo", &CameraSeeThrough::Target_Bexo);
}

void CameraSeeThrough::Update() {
    engine::GameObject* companion = Target_Bexo.get();
    if (!companion) return;
    const engine::Vector3 origin = transform()->position();
    const engine::Vector3 toTarget = companion->transform()->position() - origin;
    const float distance = toTarget.Magnitude();
    // Dividing by a distance near zero would give a meaningless direction, so coinciding positions
    // use the zero vector.
    const engine::Vector3 direction = distance > 1e-5f ? toTarget / distance : engine::Vector3::Zero();

    engine::RaycastHit hit;
    if (engine::Physics::Raycast(origin, direction, hit)) {
        engine::GameObject* blocker = hit.gameObject();
        if (blocker && blocker != lastHitObject.get()) {
            // The previous blocker is changed back first, so moving from one to another leaves
            // only the new one switched.
            if (engine::GameObject* last = lastHitObject.get()) last->SendMessage("ChangeBackMat");
            blocker->SendMessage("ChangetoSeeThrough");
            lastHitObject = blocker;
        }
    } else if (engine::GameObject* last = lastHitObject.get()) {
        last->SendMessage("ChangeBackMat");
        // Forgetting the object lets it be switched again the next time it is hit.
        lastHitObject.reset();
    }
}
