/*
 * Compares the trees hit by a centre-screen ray in this frame with those of the frame before.
 * Update switches the ones hit to see-through, restores those found only in `lastHitTrees`, and
 * then stores the new list for the next frame.
 */
#include "module/interaction/cameraSetup.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

ENGINE_REGISTER_COMPONENT(cameraSetup)

void cameraSetup::Describe(engine::TypeBuilder<cameraSetup>& t) {
    t.Field("maxDistance", &cameraSetup::maxDistance);
}

void cameraSetup::Awake() {
    mainCamera = GetComponent<engine::Camera>();
}

void cameraSetup::Update() {
    engine::Camera* camera = mainCamera.get();
    if (!camera) return;
    // The centre pixel, a whole one.
    const float cx = static_cast<float>(camera->pixelWidth() / 2);   // NOLINT(bugprone-integer-division)
    const float cy = static_cast<float>(camera->pixelHeight() / 2);  // NOLINT(bugprone-integer-division)
    const engine::Ray ray = camera->ScreenPointToRay({cx, cy, 0});

    std::vector<engine::Ref<CameraBehindView>> hitTrees;
    for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(ray, maxDistance)) {
        engine::Collider* collider = hit.collider;
        // The tag alone is not enough: a tagged collider without a CameraBehindView is passed over
        // below.
        if (!collider || !collider->CompareTag("Tree")) continue;
        CameraBehindView* tree = collider->GetComponent<CameraBehindView>();
        if (!tree) continue;
        // Called in each frame the tree is hit, not just on the first.
        tree->ChangetoSeeThrough();
        hitTrees.emplace_back(tree);
    }
    for (const auto& last : lastHitTrees) {
        CameraBehindView* tree = last.get();
        // A tree from the last frame may be gone by now, leaving its reference empty.
        if (!tree) continue;
        const bool stillHit =
            std::any_of(hitTrees.begin(), hitTrees.end(),
                        [tree](const engine::Ref<CameraBehindView>& h) { return h == tree; });
        if (!stillHit) tree->ChangeBackMat();
    }
    // Must come after the comparison, which needs the old list; with no hits it stores an empty
    // one.
    lastHitTrees = std::move(hitTrees);
}
