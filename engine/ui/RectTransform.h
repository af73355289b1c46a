#pragma once
// The rectangle of a UI element, beside its object's Transform. Anchors sit at the parent's pivot, so
// the anchored position is the transform's local x and y; the rectangle spans `sizeDelta` around `pivot`
// (0..1 of the size). Stretching anchors are not modelled.
#include <array>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class RectTransform : public Component {
    ENGINE_COMPONENT(RectTransform, Component)

public:
    static void Describe(TypeBuilder<RectTransform>& t);

    Vector2 sizeDelta{100, 100};
    Vector2 pivot{0.5f, 0.5f};

    Vector2 anchoredPosition() const;
    void setAnchoredPosition(const Vector2& position);
    // In the element's own space: (-pivot × size, size).
    Rect rect() const;
    // Bottom-left, top-left, top-right, bottom-right, in world space.
    std::array<Vector3, 4> GetWorldCorners() const;
};

}  // namespace engine
