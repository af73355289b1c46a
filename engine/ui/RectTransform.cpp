/*
 * Derives a UI element's position, rectangle and world corners from its Transform, size and pivot;
 * no position is stored here, so moving the Transform moves the element.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RectTransform)

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
    t.Field("sizeDelta", &RectTransform::sizeDelta).Field("pivot", &RectTransform::pivot);
}

Vector2 RectTransform::anchoredPosition() const {
    const Vector3 p = transform()->localPosition();
    return {p.x, p.y};
}

void RectTransform::setAnchoredPosition(const Vector2& position) {
    const Vector3 p = transform()->localPosition();
    // Depth is carried over, since only x and y belong to the anchored position.
    transform()->setLocalPosition({position.x, position.y, p.z});
}

Rect RectTransform::rect() const {
    // Size 100 with pivot 0.5 spans -50 to 50; pivot 0 spans 0 to 100.
    return {-pivot.x * sizeDelta.x, -pivot.y * sizeDelta.y, sizeDelta.x, sizeDelta.y};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    const Rect r = rect();
    const Transform* t = transform();
    return {t->TransformPoint({r.XMin(), r.YMin(), 0}), t->TransformPoint({r.XMin(), r.YMax(), 0}),
            t->TransformPoint({r.XMax(), r.YMax(), 0}), t->TransformPoint({r.XMax(), r.YMin(), 0})};
}

}  // namespace engine
