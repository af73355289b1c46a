#pragma once
// Shrinks and fades its object as the reference object rises (see HeightScaleFade).
#include "engine/core/Component.h"

namespace engine {
class Material;
}

class ScalebyAxis : public engine::Component {
    ENGINE_COMPONENT(ScalebyAxis, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ScalebyAxis>& t);

    float minScale = 0.01f;
    float maxScale = 0.25f;
    float minAlpha = 0.1f;
    float maxAlpha = 1.0f;
    float referenceYMin = 0;
    float referenceYMax = 10;
    engine::Ref<engine::GameObject> referenceObject;
    // The renderer's own material instance, taken at start.
    engine::Ref<engine::Material> objectMaterial;

    void Start() override;
    void Update() override;
};
