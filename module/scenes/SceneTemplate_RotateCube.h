#pragma once
// Turns its object continuously: `objectRotation` degrees per second around x, y and z, times `rotateSpeed`.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class SceneTemplate_RotateCube : public engine::Component {
    ENGINE_COMPONENT(SceneTemplate_RotateCube, engine::Component)

public:
    static void Describe(engine::TypeBuilder<SceneTemplate_RotateCube>& t);

    float rotateSpeed = 1;
    engine::Vector3 objectRotation;

    void Update() override;
};
