#pragma once
// Pointer events for objects with colliders, owned by the PhysicsWorld. Once a frame, at the frame's
// start (after input is read), it takes touch 0, or the left mouse button while no finger is down, from
// Input::Current(), and sends methods by name (GameObject::SendMessage):
//   press    "OnMouseDown" to the object of the collider the ray through the pointer hits first, and
//            "OnPointerDown"(PointerEventData*) to the first object from that one up through its parents
//            that has the method;
//   hold     "OnMouseDrag" to the pressed collider's object every frame; once the pointer is
//            `dragThreshold` pixels from the press, "OnBeginDrag" and then "OnDrag" on every frame it
//            moves, to the first object up the parents that has "OnDrag";
//   release  "OnPointerUp" to the object that got "OnPointerDown" (else the first up the parents with
//            "OnPointerUp"), "OnEndDrag" after a drag, "OnMouseUp" to the pressed collider's object.
// Receivers are chosen at the press; the hold and release events go to them wherever the pointer is then.
// The ray goes through `eventCamera`, or Camera::main() while none is set, up to its far plane, on the
// camera's culling mask minus "Ignore Raycast". A press for which `blocksPointer` answers true (a UI
// element under the pointer) reaches no collider.
#include <functional>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/input/PrimaryPointer.h"
#include "engine/physics/PointerEventData.h"

namespace engine {

class Camera;
class GameObject;
class PhysicsWorld;
class World;

class PointerEvents {
public:
    PointerEvents(World& world, PhysicsWorld& physics);
    ~PointerEvents();
    PointerEvents(const PointerEvents&) = delete;
    PointerEvents& operator=(const PointerEvents&) = delete;

    bool enabled = true;
    float dragThreshold = 10;  // pixels
    Ref<Camera> eventCamera;
    std::function<bool(const Vector2& screenPosition)> blocksPointer;

    bool pressed() const { return pressed_; }
    // The frame's pass; the world runs it through a frame hook.
    void Process();

private:
    using Sample = PointerSample;
    Sample Read() const;
    void Press(const Sample& s);
    void Hold(const Sample& s);
    void Release(const Vector2& position);

    World& world_;
    PhysicsWorld& physics_;
    int hook_ = 0;
    bool pressed_ = false;
    bool fromTouch_ = false;
    PointerEventData data_;
    Ref<GameObject> mouseTarget_, upReceiver_;
};

}  // namespace engine
