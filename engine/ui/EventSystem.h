#pragma once
// The UI event system: the UI raycast and the pointer dispatch to UI elements. Put one on a scene object;
// `current()` is the first active and enabled one of the current world, and only that one dispatches.
//
// UI raycast: every active, enabled Graphic with `raycastTarget` whose object has a RectTransform, sits
// under an enabled Canvas, is not under a canvas group that stops `blocksRaycasts`, and whose rectangle
// holds the screen point. Results come topmost first: higher canvas `sortingOrder`, then later in the
// hierarchy (children draw over their parents, later siblings over earlier ones). An overlay canvas (and
// a camera canvas without a camera) lays its elements out in screen pixels (world x and y); a camera or
// world canvas is seen through its `worldCamera`, or Camera::main() when it has none.
//
// Dispatch, once a frame at the frame's start (after input is read): touch 0, or the left mouse button
// while no finger is down. Methods go by name (GameObject::SendMessage) with `PointerEventData*`:
//   press    "OnPointerDown" to the first object from the topmost hit up through its parents that has
//            the method; the click target is the first from the hit up that has an enabled Button or
//            "OnPointerClick"; the drag target the first that has "OnDrag";
//   hold     once the pointer is `dragThreshold` pixels from the press, "OnBeginDrag", then "OnDrag" on
//            every frame it moves; a drag that goes to another object than the pressed one ends the press
//            there ("OnPointerUp") and cancels the click;
//   release  "OnPointerUp", then the click (Button::Press, or "OnPointerClick") when the release is over
//            the click target, then "OnEndDrag" after a drag.
// While enabled it answers the physics pointer events' `blocksPointer` (PointerEvents.h): a press over a
// UI element reaches no collider. Main thread only.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/input/PrimaryPointer.h"
#include "engine/physics/PointerEventData.h"

namespace engine {

class RectTransform;

class EventSystem : public Component {
    ENGINE_COMPONENT(EventSystem, Component)

public:
    static void Describe(TypeBuilder<EventSystem>& t);

    // Null when the current world has no active and enabled event system.
    static EventSystem* current();

    float dragThreshold = 10;  // pixels

    // UI elements under the screen point, topmost first.
    std::vector<GameObject*> RaycastAll(const Vector2& screenPosition) const;
    // Some UI element is under the point.
    bool IsPointerOverGameObject(const Vector2& screenPosition) const;

    // The screen point in the rectangle's own space (the space of RectTransform::rect()), seen the way
    // the rectangle's canvas shows it; false when the point's ray misses the rectangle's plane.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                   Vector2& localPoint);
    // The point as 0..1 of the rectangle's width and height (not clamped).
    static bool ScreenPointToNormalizedPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                        Vector2& normalized);

    bool pressed() const { return pressed_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    using Sample = PointerSample;
    Sample Read() const;
    void Process();
    void Press(const Sample& s);
    void Hold(const Sample& s);
    void Release(const Vector2& position);

    int hook_ = 0;
    bool pressed_ = false;
    bool fromTouch_ = false;
    bool eligibleForClick_ = false;
    PointerEventData data_;
    Ref<GameObject> clickTarget_, upReceiver_;
};

}  // namespace engine
