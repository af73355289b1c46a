#pragma once
// Shrinks and fades its object as the reference object rises (see HeightScaleFade).
#include "engine/core/Component.h"

namespace engine {
class Material;
}

class ScaleBasedonYAxis : public engine::Component {
    ENGINE_COMPONENT(ScaleBasedonYAxis, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ScaleBasedonYAxis>& t);

    float minScale = 0.01f;
    float maxScale = 0.25f;
    float minAlpha = 0.5f;
    float maxAlpha = 0.7f;
    float referenceYMin = 0;
    float referenceYMax = 10;
    engine::Ref<engine::GameObject> referenceObject;
    // The renderer's own material instance, taken at start.
    engine::Ref<engine::Material> objectMaterial;

    void Start() override;
    void Update() override;
};
