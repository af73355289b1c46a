/*
 * Turns pointer input into hue, saturation and value. A press chooses the area in picking_, drags
 * keep using that area until release, and Pick converts each position into components for SetHSV,
 * which clamps, stores and notifies.
 */
#include "engine/ui/ColorPicker.h"

#include "engine/input/PointerEventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ColorPicker)

namespace {
bool Inside(const RectTransform* area, const Vector2& screenPosition) {
    Vector2 n;
    return area && area->isActiveAndEnabled() &&
           EventSystem::ScreenPointToNormalizedPointInRectangle(*area, screenPosition, n) && n.x >= 0 &&
           n.x <= 1 && n.y >= 0 && n.y <= 1;
}
}  // namespace

void ColorPicker::Describe(TypeBuilder<ColorPicker>& t) {
    t.Field("h", &ColorPicker::h)
        .Field("s", &ColorPicker::s)
        .Field("v", &ColorPicker::v)
        .Field("svArea", &ColorPicker::svArea)
        .Field("hueArea", &ColorPicker::hueArea)
        .Method("OnPointerDown", &ColorPicker::OnPointerDown)
        .Method("OnDrag", &ColorPicker::OnDrag)
        .Method("OnPointerUp", &ColorPicker::OnPointerUp);
}

Color ColorPicker::color() const {
    Color c = Color::HSVToRGB(h, s, v, false);
    c.a = 1;
    return c;
}

void ColorPicker::SetHSV(float hue, float saturation, float value) {
    hue = Mathf::Clamp01(hue);
    saturation = Mathf::Clamp01(saturation);
    value = Mathf::Clamp01(value);
    // Compared after clamping, so dragging further past an edge changes nothing.
    if (hue == h && saturation == s && value == v) return;
    const Color before = color();
    h = hue;
    s = saturation;
    v = value;
    const Color after = color();
    // The fields can change while the colour does not: at v = 0 every hue is black, so a new hue
    // is stored without an event. Listeners run last and already see the new values.
    if (after != before) onColorChanged.Invoke(after);
}

void ColorPicker::setColor(const Color& rgb) {
    float hue = 0, saturation = 0, value = 0;
    Color::RGBToHSV(rgb, hue, saturation, value);
    SetHSV(hue, saturation, value);
}

void ColorPicker::OnPointerDown(PointerEventData* data) {
    if (!data) return;
    if (Inside(svArea.get(), data->position)) {
        picking_ = Area::SaturationValue;
    } else if (Inside(hueArea.get(), data->position)) {
        picking_ = Area::Hue;
    } else {
        picking_ = Area::None;
    }
    // Picks at once, so a click without a drag also sets the colour.
    Pick(data->position);
}

void ColorPicker::OnDrag(PointerEventData* data) {
    if (data) Pick(data->position);
}

void ColorPicker::OnPointerUp(PointerEventData* /*data*/) {
    picking_ = Area::None;
}

// Does not test bounds, so a drag may leave the area: n.x = 1.3 ends as saturation 1. If the
// position cannot be converted, the colour stays as it was.
void ColorPicker::Pick(const Vector2& screenPosition) {
    Vector2 n;
    if (picking_ == Area::SaturationValue && svArea &&
        EventSystem::ScreenPointToNormalizedPointInRectangle(*svArea, screenPosition, n)) {
        SetHSV(h, n.x, n.y);
    } else if (picking_ == Area::Hue && hueArea &&
               EventSystem::ScreenPointToNormalizedPointInRectangle(*hueArea, screenPosition, n)) {
        const Vector2 size = hueArea->sizeDelta;
        // A 200 by 20 strip reads n.x; a square or taller one reads n.y.
        SetHSV(size.x > size.y ? n.x : n.y, s, v);
    }
}

}  // namespace engine
