#pragma once
// Each frame, makes the trees (tag "Tree" with a `CameraBehindView`) on the ray through the screen centre
// see-through, and gives back their materials to the trees that left the ray.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "module/interaction/CameraBehindView.h"

class cameraSetup : public engine::Component {
    ENGINE_COMPONENT(cameraSetup, engine::Component)

public:
    static void Describe(engine::TypeBuilder<cameraSetup>& t);

    engine::Ref<engine::Camera> mainCamera;
    float maxDistance = 0;
    std::vector<engine::Ref<CameraBehindView>> lastHitTrees;

    void Awake() override;
    void Update() override;
};
