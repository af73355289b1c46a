/*
 * Scales each turn by frame time, so speed is independent of frame rate: y 90 at rotateSpeed 2
 * over 0.02 seconds turns 3.6 degrees.
 */
#include "module/scenes/SceneTemplate_RotateCube.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"

ENGINE_REGISTER_COMPONENT(SceneTemplate_RotateCube)

void SceneTemplate_RotateCube::Describe(engine::TypeBuilder<SceneTemplate_RotateCube>& t) {
    t.Field("rotateSpeed", &SceneTemplate_RotateCube::rotateSpeed)
        .Field("objectRotation", &SceneTemplate_RotateCube::objectRotation);
}

void SceneTemplate_RotateCube::Update() {
    transform()->Rotate(objectRotation * (world().time().deltaTime * rotateSpeed));
}
