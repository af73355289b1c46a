#pragma once
// The UI event system: the UI raycast, and the UI's part of the pointer pipeline. Put one on a scene object;
// `current()` is the first active and enabled one of the current world, and only that one answers.
//
// UI raycast: every active, enabled Graphic with `raycastTarget` whose object has a RectTransform, sits
// under an enabled Canvas, is not under a canvas group that stops `blocksRaycasts`, and whose rectangle
// holds the screen point. Results come topmost first: higher canvas `sortingOrder`, then later in the
// hierarchy (children draw over their parents, later siblings over earlier ones). An overlay canvas (and
// a camera canvas without a camera) lays its elements out in screen pixels (world x and y); a camera or
// world canvas is seen through its `worldCamera`, or Camera::main() when it has none. A rectangle that
// shows no area (closed to a zero scale, or of no size) holds no point.
//
// Pointer events: while enabled it is the pointer pipeline's first raycaster (PointerPipeline.h); only the
// current one answers, with the topmost element. A click goes to the first object from that element up
// through its parents that has an enabled Button (Button::Press) or "OnPointerClick". Main thread only.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/input/PointerRaycaster.h"

namespace engine {

class RectTransform;

class EventSystem : public Component, public PointerRaycaster {
    ENGINE_COMPONENT(EventSystem, Component)

public:
    static void Describe(TypeBuilder<EventSystem>& t);

    // Null when the current world has no active and enabled event system.
    static EventSystem* current();

    // UI elements under the screen point, topmost first.
    std::vector<GameObject*> RaycastAll(const Vector2& screenPosition) const;
    // Some UI element is under the point.
    bool IsPointerOverGameObject(const Vector2& screenPosition) const;

    // The screen point in the rectangle's own space (the space of RectTransform::rect()), seen the way
    // the rectangle's canvas shows it; false when the point's ray misses the rectangle's plane, or when the
    // rectangle shows no area (a zero x or y scale anywhere up its chain, no width or no height). Every
    // hit test of the UI goes through here, so a panel closed to scale 0 catches no pointer.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                   Vector2& localPoint);
    // The point as 0..1 of the rectangle's width and height (not clamped).
    static bool ScreenPointToNormalizedPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                        Vector2& normalized);

    bool RaycastPointer(const Vector2& screenPosition, PointerHit& hit) override;
    GameObject* ClickTarget(GameObject* hit) override;
    void Click(GameObject& target, PointerEventData& data) override;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
