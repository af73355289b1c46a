#pragma once
// Keeps its object (the companion's shadow) under a target at a height offset, after the frame's updates
// have moved the target.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"

class FollowPosition : public engine::Component {
    ENGINE_COMPONENT(FollowPosition, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FollowPosition>& t);

    engine::Ref<engine::Transform> target;
    // World units above the target; the chat mode and the fitting room change it.
    float TargetY = 0;

    void LateUpdate() override;
};
