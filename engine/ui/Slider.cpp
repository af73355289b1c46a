/*
 * Keeps a number within a range and reports its changes. Pointer input becomes a fraction of the
 * rectangle's width, then a value between the two ends, and passes through Set like a change from
 * code. Set constrains first and compares afterwards, so input that lands on the current value
 * stays silent.
 */
#include "engine/ui/Slider.h"

#include <algorithm>

#include "engine/input/PointerEventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PersistentCalls.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Slider)

void Slider::Describe(TypeBuilder<Slider>& t) {
    t.Field("minValue", &Slider::minValue_)
        .Field("maxValue", &Slider::maxValue_)
        .Field("wholeNumbers", &Slider::wholeNumbers_)
        .Field("value", &Slider::value_)
        .Field("interactable", &Slider::interactable)
        .Field("onValueChangedTargets", &Slider::onValueChangedTargets)
        .Field("onValueChangedMethods", &Slider::onValueChangedMethods)
        .Field("onValueChangedArguments", &Slider::onValueChangedArguments)
        .Method("OnPointerDown", &Slider::OnPointerDown)
        .Method("OnDrag", &Slider::OnDrag);
}

void Slider::OnPointerDown(PointerEventData* data) {
    FollowPointer(data);
}

void Slider::OnDrag(PointerEventData* data) {
    FollowPointer(data);
}

void Slider::FollowPointer(const PointerEventData* data) {
    if (!data || !interactable || !isActiveAndEnabled()) return;
    const RectTransform* rect = GetComponent<RectTransform>();
    Vector2 normalized;
    if (!rect || !EventSystem::ScreenPointToNormalizedPointInRectangle(*rect, data->position, normalized))
        return;
    // A drag can leave the rectangle, where the fraction falls outside 0..1; clamping holds the
    // slider at its nearer end.
    setNormalizedValue(Mathf::Clamp01(normalized.x));
}

float Slider::Constrain(float value) const {
    // NaN is the one value unequal to itself; it is replaced because comparisons with it are false
    // and clamping could let it through.
    if (!(value == value)) value = minValue_;  // NaN
    // The ends may be given in reverse: with min 10 and max 0 the value is clamped to 0..10, and a
    // pointer a quarter along sets 7.5.
    const float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    value = Mathf::Clamp(value, lo, hi);
    return wholeNumbers_ ? Mathf::Round(value) : value;
}

void Slider::Set(float value, bool notify) {
    const float constrained = Constrain(value);
    if (constrained == value_) return;
    // Stored before anyone is told, so a listener that reads value() sees the new one.
    value_ = constrained;
    if (!notify) return;
    onValueChanged.Invoke(value_);
    InvokePersistentCalls(onValueChangedTargets, onValueChangedMethods, onValueChangedArguments, value_);
}

float Slider::normalizedValue() const {
    // Equal ends would make the interpolation divide by zero.
    return minValue_ == maxValue_ ? 0.0f : Mathf::InverseLerp(minValue_, maxValue_, value_);
}

void Slider::setNormalizedValue(float normalized) {
    setValue(Mathf::Lerp(minValue_, maxValue_, normalized));
}

void Slider::setMinValue(float value) {
    minValue_ = value;
    // Setting the current value again applies the new range: at 0.2, raising the minimum to 0.5
    // moves the value to 0.5 and notifies.
    setValue(value_);
}

void Slider::setMaxValue(float value) {
    maxValue_ = value;
    setValue(value_);
}

void Slider::setWholeNumbers(bool value) {
    wholeNumbers_ = value;
    setValue(value_);
}

// Writes value_ directly, so this correction notifies nobody.
void Slider::Awake() {
    // Scene data sets the fields unchecked.
    value_ = Constrain(value_);
}

}  // namespace engine
