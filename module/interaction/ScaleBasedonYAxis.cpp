/*
 * Passes its own limits and the reference object's height to HeightScaleFade every frame; Start
 * only fetches the material to fade.
 */
#include "module/interaction/ScaleBasedonYAxis.h"

#include "engine/render/Renderer.h"
#include "module/interaction/HeightScaleFade.h"

ENGINE_REGISTER_COMPONENT(ScaleBasedonYAxis)

void ScaleBasedonYAxis::Describe(engine::TypeBuilder<ScaleBasedonYAxis>& t) {
    t.Field("minScale", &ScaleBasedonYAxis::minScale)
        .Field("maxScale", &ScaleBasedonYAxis::maxScale)
        .Field("minAlpha", &ScaleBasedonYAxis::minAlpha)
        .Field("maxAlpha", &ScaleBasedonYAxis::maxAlpha)
        .Field("referenceYMin", &ScaleBasedonYAxis::referenceYMin)
        .Field("referenceYMax", &ScaleBasedonYAxis::referenceYMax)
        .Field("referenceObject", &ScaleBasedonYAxis::referenceObject);
}

void ScaleBasedonYAxis::Start() {
    // Without a renderer the material stays null, and Apply then changes the scale alone.
    if (auto* renderer = GetComponent<engine::Renderer>()) objectMaterial = renderer->material();
}

void ScaleBasedonYAxis::Update() {
    if (!referenceObject) return;
    // The values are matched by position, so their order must follow the struct's fields. With the
    // defaults and a height of 5, t is 0.5, the scale 0.13 and the alpha 0.6.
    HeightScaleFade{minScale, maxScale, minAlpha, maxAlpha, referenceYMin, referenceYMax}.Apply(
        *referenceObject, *transform(), objectMaterial.get());
}
