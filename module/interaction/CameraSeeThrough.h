#pragma once
// Each frame, casts a ray from its object towards the companion and tells the first object in the way to
// turn see-through ("ChangetoSeeThrough"), and the previous one to change back ("ChangeBackMat").
#include "engine/core/Component.h"

class CameraSeeThrough : public engine::Component {
    ENGINE_COMPONENT(CameraSeeThrough, engine::Component)

public:
    static void Describe(engine::TypeBuilder<CameraSeeThrough>& t);

    engine::Ref<engine::GameObject> Target_Bexo;
    engine::Ref<engine::GameObject> lastHitObject;

    void Update() override;
};
