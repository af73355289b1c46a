#pragma once
// Ten times a second, tints every OccludableObject whose collider lies on the line from the camera to the
// companion's chest, and restores those that left the line.
#include <vector>

#include "engine/core/Component.h"
#include "engine/physics/RaycastHit.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine
class OccludableObject;

class AvatarOcclusionManager : public engine::Component {
    ENGINE_COMPONENT(AvatarOcclusionManager, engine::Component)

public:
    static void Describe(engine::TypeBuilder<AvatarOcclusionManager>& t);

    engine::Ref<engine::Transform> avatarTarget;
    engine::Ref<engine::Camera> viewCamera;
    int obstacleLayers = 0;
    float checkInterval = 0.1f;
    float avatarTargetHeightOffset = 1;
    std::vector<engine::Ref<OccludableObject>> currentlyOccluding;
    engine::Coroutine checkTask;

    void Start() override;
    void OnDisable() override;

    void RevertAllOccludingObjects();
    // One pass of the check loop.
    void CheckOcclusion();

private:
    engine::Task CheckLoop();

    std::vector<OccludableObject*> pass_;  // reused by every check
};
