#pragma once
// Every frame, fades out the FadingObjects whose colliders block the view from the camera to the
// companion (their materials switch to transparent rendering first) and fades back in those that stopped
// blocking (their materials return to opaque rendering at the end). At most 10 blockers are seen a frame.
#include <array>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/RaycastHit.h"
#include "module/interaction/FadingObject.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

class FadeObjectBlackingObject : public engine::Component {
    ENGINE_COMPONENT(FadeObjectBlackingObject, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FadeObjectBlackingObject>& t);

    static constexpr int kMaxHits = 10;

    int LayerMask = 0;
    engine::Ref<engine::Transform> Target;
    engine::Ref<engine::Camera> Camera;
    float FadedAlpha = 0.33f;
    bool RetainShadows = true;
    engine::Vector3 TargetPositionOffset{0, 1, 0};
    float FadeSpeed = 1;
    std::vector<engine::Ref<FadingObject>> ObjectsBlockingView;
    // Keyed by the fading object's identity, its position.
    std::unordered_map<engine::Vector3, engine::Coroutine, FadingObject::PositionHash,
                       FadingObject::PositionEqual>
        RunningTasks;
    engine::Ref<engine::GameObject> traget;
    std::array<engine::RaycastHit, kMaxHits> Hits{};

    void OnEnable() override;

    engine::Task FadeObjectOut(engine::Ref<FadingObject> obj);
    engine::Task FadeObjectIn(engine::Ref<FadingObject> obj);

private:
    engine::Task CheckForObjects();
    void CheckPass();
    bool Blocking(const FadingObject& obj) const;
    void Restart(FadingObject& obj, engine::Task fade);
    void SetAlpha(FadingObject& obj, float alpha) const;

    std::vector<FadingObject*> leaving_;  // reused by every pass
};
