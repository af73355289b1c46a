/*
 * Applies HeightScaleFade each frame with this component's own limits, whose default alpha range
 * runs from 1.0 down to 0.1.
 */
#include "module/interaction/ScalebyAxis.h"

#include "engine/render/Renderer.h"
#include "module/interaction/HeightScaleFade.h"

ENGINE_REGISTER_COMPONENT(ScalebyAxis)

void ScalebyAxis::Describe(engine::TypeBuilder<ScalebyAxis>& t) {
    t.Field("minScale", &ScalebyAxis::minScale)
        .Field("maxScale", &ScalebyAxis::maxScale)
        .Field("minAlpha", &ScalebyAxis::minAlpha)
        .Field("maxAlpha", &ScalebyAxis::maxAlpha)
        .Field("referenceYMin", &ScalebyAxis::referenceYMin)
        .Field("referenceYMax", &ScalebyAxis::referenceYMax)
        .Field("referenceObject", &ScalebyAxis::referenceObject);
}

void ScalebyAxis::Start() {
    // An object with no renderer is still scaled; only the fade is left out.
    if (auto* renderer = GetComponent<engine::Renderer>()) objectMaterial = renderer->material();
}

void ScalebyAxis::Update() {
    if (!referenceObject) return;
    // The order must match the struct's fields. With the defaults and a height of 2.5, t is 0.25,
    // the scale 0.19 and the alpha 0.775.
    HeightScaleFade{minScale, maxScale, minAlpha, maxAlpha, referenceYMin, referenceYMax}.Apply(
        *referenceObject, *transform(), objectMaterial.get());
}
