#pragma once
// A value between minValue and maxValue (whole numbers only when `wholeNumbers`). Setting a different
// value notifies `onValueChanged` listeners and then the persistent calls, with the new value; setting
// the same value, or SetValueWithoutNotify, notifies nobody. A press or drag on the slider's rectangle
// (through the event system) sets the value at the pointer's place along its width, while interactable.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {

class PointerEventData;

class Slider : public Component {
    ENGINE_COMPONENT(Slider, Component)

public:
    static void Describe(TypeBuilder<Slider>& t);

    bool interactable = true;
    Event<float> onValueChanged;
    // Persistent calls (see PersistentCalls.h); a call without a text gets the value.
    std::vector<Ref<GameObject>> onValueChangedTargets;
    std::vector<std::string> onValueChangedMethods;
    std::vector<std::string> onValueChangedArguments;

    float value() const { return value_; }
    void setValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    // 0 at minValue, 1 at maxValue (0 when they are equal).
    float normalizedValue() const;
    void setNormalizedValue(float normalized);

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    // Changing the range or rounding brings the value inside it, with notification.
    void setMinValue(float value);
    void setMaxValue(float value);
    void setWholeNumbers(bool value);

    void Awake() override;
    void OnPointerDown(PointerEventData* data);
    void OnDrag(PointerEventData* data);

private:
    float Constrain(float value) const;
    void FollowPointer(const PointerEventData* data);
    void Set(float value, bool notify);

    float minValue_ = 0;
    float maxValue_ = 1;
    bool wholeNumbers_ = false;
    float value_ = 0;
};

}  // namespace engine
