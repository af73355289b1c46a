/*
 * Keeps obstacles between the camera and the avatar transparent. Start settles on a camera and
 * launches CheckLoop, which runs CheckOcclusion once per interval. Each check gathers the
 * occludable objects on the line in pass_ and compares them with currentlyOccluding to decide
 * which to restore and which to remember. currentlyOccluding thus holds what still has to be made
 * opaque again, and disabling the component or losing the avatar restores all of it.
 */
#include "module/interaction/AvatarOcclusionManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "module/interaction/OccludableObject.h"

ENGINE_REGISTER_COMPONENT(AvatarOcclusionManager)

void AvatarOcclusionManager::Describe(engine::TypeBuilder<AvatarOcclusionManager>& t) {
    t.Field("avatarTarget", &AvatarOcclusionManager::avatarTarget)
        .Field("viewCamera", &AvatarOcclusionManager::viewCamera)
        .Field("obstacleLayers", &AvatarOcclusionManager::obstacleLayers)
        .Field("checkInterval", &AvatarOcclusionManager::checkInterval)
        .Field("avatarTargetHeightOffset", &AvatarOcclusionManager::avatarTargetHeightOffset)
        .Method("RevertAllOccludingObjects", &AvatarOcclusionManager::RevertAllOccludingObjects);
}

void AvatarOcclusionManager::Start() {
    // An assigned camera wins, then one on this object, then the main camera.
    if (!viewCamera) viewCamera = GetComponent<engine::Camera>();
    if (!viewCamera) viewCamera = engine::Camera::main();
    if (!viewCamera || !avatarTarget) {
        engine::Log::Error("AvatarOcclusionManager requires both View Camera and Avatar Target assigned!");
        setEnabled(false);
        return;
    }
    if (obstacleLayers == 0)
        engine::Log::Warning(
            "AvatarOcclusionManager: Obstacle Layers mask is not set. No objects will be detected!");
    checkTask = StartCoroutine(CheckLoop());
}

void AvatarOcclusionManager::OnDisable() {
    StopCoroutine(checkTask);
    RevertAllOccludingObjects();
}

void AvatarOcclusionManager::RevertAllOccludingObjects() {
    for (const auto& o : currentlyOccluding) {
        if (o) o->MakeOpaque();
    }
    currentlyOccluding.clear();
}

engine::Task AvatarOcclusionManager::CheckLoop() {
    // The wait is built once, so changing checkInterval does not affect a loop that is already
    // running.
    const engine::WaitForSeconds wait{checkInterval};
    while (true) {
        // Losing the target ends the loop, so the objects still tinted are restored first.
        if (!avatarTarget) {
            RevertAllOccludingObjects();
            co_return;
        }
        CheckOcclusion();
        co_await wait;
    }
}

void AvatarOcclusionManager::CheckOcclusion() {
    if (!avatarTarget || !viewCamera) return;
    const engine::Vector3 from = viewCamera->transform()->position();
    const engine::Vector3 to = avatarTarget->position() + engine::Vector3::Up() * avatarTargetHeightOffset;
    const engine::Vector3 line = to - from;
    // The ray is only as long as the distance to the target point, so obstacles behind the avatar
    // are not reported.
    const std::vector<engine::RaycastHit> hits =
        engine::Physics::RaycastAll(from, line, line.Magnitude(), obstacleLayers);

    pass_.clear();
    for (const engine::RaycastHit& hit : hits) {
        engine::Transform* t = hit.transform();
        // The avatar's own colliders can lie on the line and must not count as obstacles.
        if (!t || t == avatarTarget.get() || t->IsChildOf(*avatarTarget)) continue;
        auto* occludable = hit.gameObject()->GetComponent<OccludableObject>();
        if (!occludable) continue;
        occludable->MakeTransparent();
        // An object with several colliders can be hit more than once, but enters pass_ once.
        if (std::find(pass_.begin(), pass_.end(), occludable) == pass_.end()) pass_.push_back(occludable);
    }
    // Walking backwards keeps the indexes valid while erasing: removing entry 1 of 3 shifts only
    // entry 2, which was already visited. References that have become empty are dropped without a
    // restore.
    for (size_t i = currentlyOccluding.size(); i-- > 0;) {
        OccludableObject* o = currentlyOccluding[i].get();
        if (o && std::find(pass_.begin(), pass_.end(), o) != pass_.end()) continue;
        if (o) o->MakeOpaque();
        currentlyOccluding.erase(currentlyOccluding.begin() + std::ptrdiff_t(i));
    }
    for (OccludableObject* o : pass_) {
        const bool held = std::any_of(currentlyOccluding.begin(), currentlyOccluding.end(),
                                      [o](const engine::Ref<OccludableObject>& r) { return r.get() == o; });
        if (!held) currentlyOccluding.emplace_back(o);
    }
}
