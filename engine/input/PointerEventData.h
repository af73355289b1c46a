#pragma once
// What a pointer handler receives with "OnPointerDown", "OnBeginDrag", "OnDrag", "OnEndDrag", "OnPointerUp"
// and "OnPointerClick": take it as `PointerEventData*` in a method registered by name. The pointer
// pipeline (PointerPipeline.h) keeps one instance for a whole press and reuses it; copy what must outlive
// the call.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;

class PointerEventData final : public Object {
public:
    PointerEventData() : Object("PointerEventData") {}

    int pointerId = -1;          // the finger id, or -1 for the left mouse button
    Vector2 position;            // screen pixels, origin bottom-left
    Vector2 delta;               // since the previous event of this press
    Vector2 pressPosition;       // where the press began
    bool dragging = false;       // the pointer has moved past the drag threshold
    float pressTime = 0;         // the world's time of the press
    Vector3 pressWorldPosition;  // where the press ray hit (zero for screen-space UI)
    Vector3 pressWorldNormal;
    Ref<GameObject> pointerPress;  // the object that received "OnPointerDown"
    Ref<GameObject> pointerDrag;   // the object that receives the drag events
};

}  // namespace engine
