/*
 * Lays out the children in one pass per frame: LateUpdate calls SetLayoutVertical, which walks
 * them in order while a top edge moves down. Only anchored positions are written; each child's
 * sizeDelta and pivot are read to find where its pivot must go.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(VerticalLayoutGroup)

void VerticalLayoutGroup::Describe(TypeBuilder<VerticalLayoutGroup>& t) {
    t.Field("spacing", &VerticalLayoutGroup::spacing)
        .Field("paddingLeft", &VerticalLayoutGroup::paddingLeft)
        .Field("paddingRight", &VerticalLayoutGroup::paddingRight)
        .Field("paddingTop", &VerticalLayoutGroup::paddingTop)
        .Field("paddingBottom", &VerticalLayoutGroup::paddingBottom)
        .Field("childAlignment", &VerticalLayoutGroup::childAlignment);
}

void VerticalLayoutGroup::LateUpdate() {
    SetLayoutVertical();
}

void VerticalLayoutGroup::SetLayoutVertical() {
    const RectTransform* own = GetComponent<RectTransform>();
    if (!own) return;
    const Rect area = own->rect();
    const float left = area.XMin() + static_cast<float>(paddingLeft);
    const float right = area.XMax() - static_cast<float>(paddingRight);
    float top = area.YMax() - static_cast<float>(paddingTop);
    for (Transform* child : transform()->children()) {
        if (!child->gameObject()->activeSelf()) continue;
        RectTransform* rect = child->gameObject()->GetComponent<RectTransform>();
        if (!rect) continue;
        const Vector2 size = rect->sizeDelta;
        // The result is where the pivot goes, not the edge: left 10, width 100 and pivot 0.5 give
        // 60, so the child's left edge sits at 10.
        float x = left + rect->pivot.x * size.x;
        if (childAlignment == LayoutAlignment::UpperCenter)
            x = (left + right) * 0.5f + (rect->pivot.x - 0.5f) * size.x;
        else if (childAlignment == LayoutAlignment::UpperRight)
            x = right - (1.0f - rect->pivot.x) * size.x;
        // Y grows upwards: top 300, height 40, pivot 0.5 and spacing 10 put the pivot at 280 and
        // start the next child at 250.
        rect->setAnchoredPosition({x, top - (1.0f - rect->pivot.y) * size.y});
        top -= size.y + spacing;
    }
}

}  // namespace engine
