#pragma once
// One source of hits for the pointer pipeline (PointerPipeline.h): the UI event system, the colliders of the
// physics world, the AR planes. A raycaster answers the nearest thing under a screen point; what counts as
// a click on what it hits may differ (a UI button under a label), so it may override the click's target and
// delivery.
#include "engine/core/Math.h"

namespace engine {

class GameObject;
class PointerEventData;

// Where a raycaster asks in the pipeline: lower first. A screen-space UI element drawn over the scene takes a
// press before the collider behind it, and a collider before the plane it stands on.
enum class PointerOrder { Ui = 0, Physics = 1, Planes = 2 };

struct PointerHit {
    GameObject* target = nullptr;  // the object hit; handlers are looked for from it up through its parents
    Vector3 worldPosition;         // where the ray met it (zero for screen-space UI)
    Vector3 worldNormal;
    float distance = 0;          // along the ray
    bool mouseMessages = false;  // it also takes "OnMouseDown", "OnMouseDrag" and "OnMouseUp" (colliders)
};

class PointerRaycaster {
public:
    virtual ~PointerRaycaster() = default;

    // The nearest hit under the screen point; false when nothing of this raycaster is there.
    virtual bool RaycastPointer(const Vector2& screenPosition, PointerHit& hit) = 0;
    // The object that takes a click of a press on `hit`: by default the first from it up through its parents
    // that has "OnPointerClick"; null when none does.
    virtual GameObject* ClickTarget(GameObject* hit);
    // Delivers the click; by default "OnPointerClick" with the press's data.
    virtual void Click(GameObject& target, PointerEventData& data);

protected:
    PointerRaycaster() = default;
    PointerRaycaster(const PointerRaycaster&) = default;
    PointerRaycaster& operator=(const PointerRaycaster&) = default;
};

}  // namespace engine
