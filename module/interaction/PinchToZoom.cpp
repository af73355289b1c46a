/*
 * Turns the change in finger distance between frames into a scale factor. Update measures the gap
 * while two touches are in progress and hands the difference to ScaleBy; `isPinching` tells
 * whether `previousDistance` belongs to the current pinch.
 */
#include "module/interaction/PinchToZoom.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"

ENGINE_REGISTER_COMPONENT(PinchToZoom)

namespace {
bool InProgress(const engine::Touch& touch) {
    return touch.phase == engine::TouchPhase::Began || touch.phase == engine::TouchPhase::Moved ||
           touch.phase == engine::TouchPhase::Stationary;
}
}  // namespace

void PinchToZoom::Describe(engine::TypeBuilder<PinchToZoom>& t) {
    t.Field("targetObject", &PinchToZoom::targetObject)
        .Field("zoomSpeed", &PinchToZoom::zoomSpeed)
        .Field("minScale", &PinchToZoom::minScale)
        .Field("maxScale", &PinchToZoom::maxScale);
}

void PinchToZoom::Update() {
    const engine::Input& input = engine::Input::Current();
    if (!input.TouchSupported() || input.TouchCount() != 2) {
        isPinching = false;
        return;
    }
    const engine::Touch first = input.GetTouch(0);
    const engine::Touch second = input.GetTouch(1);
    if (!InProgress(first) || !InProgress(second)) return;

    const float distance = engine::Vector2::Distance(first.position, second.position);
    // The first frame of a pinch only records the distance, otherwise the gap left from an earlier
    // pinch would make the target jump.
    if (isPinching) ScaleBy(distance - previousDistance);
    previousDistance = distance;
    isPinching = true;
}

void PinchToZoom::ScaleBy(float distanceDelta) {
    engine::GameObject* target = targetObject.get();
    if (!target) return;
    // With zoomSpeed 0.1, fingers 50 further apart and a frame of 0.02 s, the factor is 1 + 0.1 *
    // 50 * 0.02 = 1.1.
    const float factor = 1.0f + zoomSpeed * distanceDelta * engine::Time::deltaTime();
    engine::Vector3 scale = target->transform()->localScale();
    for (int axis = 0; axis < 3; ++axis) {
        // Axes are clamped separately, so a non-uniform scale loses its proportions once one axis
        // reaches a limit.
        scale[axis] = engine::Mathf::Clamp(scale[axis] * factor, minScale, maxScale);
    }
    target->transform()->setLocalScale(scale);
}
