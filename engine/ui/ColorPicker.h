#pragma once
// An HSV colour picker: hue `h`, saturation `s` and value `v`, each 0..1 (editor-set start values). A
// press or drag in `svArea` picks saturation (across) and value (up); in `hueArea` it picks the hue along
// the area's longer side. Both areas are UI elements under the picker, so the event system's pointer
// events for them reach the picker. Every change of the colour notifies `onColorChanged` with the new
// colour (alpha 1); setting the same colour notifies nobody. Main thread only.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace engine {

class PointerEventData;
class RectTransform;

class ColorPicker : public Component {
    ENGINE_COMPONENT(ColorPicker, Component)

public:
    static void Describe(TypeBuilder<ColorPicker>& t);

    float h = 0;
    float s = 0;
    float v = 1;
    Ref<RectTransform> svArea;
    Ref<RectTransform> hueArea;

    Event<Color> onColorChanged;

    // HSV to RGB, alpha 1.
    Color color() const;
    // Values are clamped to 0..1.
    void SetHSV(float hue, float saturation, float value);
    void setColor(const Color& rgb);

    // Pointer handlers, called by the event system by name.
    void OnPointerDown(PointerEventData* data);
    void OnDrag(PointerEventData* data);
    void OnPointerUp(PointerEventData* data);

private:
    enum class Area { None, SaturationValue, Hue };
    void Pick(const Vector2& screenPosition);

    Area picking_ = Area::None;
};

}  // namespace engine
