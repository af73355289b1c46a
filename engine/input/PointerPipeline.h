#pragma once
// The one place that decides who gets a pointer event: a world service (world.Service<PointerPipeline>())
// that the UI event system, the physics world and the AR plane raycaster join as raycasters.
//
// Once a frame, at the frame's start (after input is read), it follows the primary pointer: touch 0, or the
// left mouse button while no finger is down; once pressed, the pointer that began the press to its end. A
// press asks the raycasters in their order (UI, then physics, then planes) and takes the first hit: a miss
// falls through to the next. Methods go by name (GameObject::SendMessage), with `PointerEventData*`:
//   press    "OnMouseDown" to a hit collider's object, and "OnPointerDown" to the first object from the
//            hit up through its parents that has it. The receivers of the whole press are chosen here: the
//            click target (the raycaster's ClickTarget), the drag target (the first up that has "OnDrag"),
//            the release receiver (the one that got "OnPointerDown", else the first up with "OnPointerUp");
//   hold     "OnMouseDrag" every frame; once the pointer is `dragThreshold` pixels from the press,
//            "OnBeginDrag", then "OnDrag" on every frame it moves. A drag that goes to another object than
//            the pressed one ends the press there ("OnPointerUp") and cancels the click;
//   release  "OnPointerUp", the click when the pipeline's hit at the release point has the same click
//            target, "OnEndDrag" after a drag, then "OnMouseUp".
// Hold and release events go to the press's receivers wherever the pointer is then. A raycaster that leaves
// while it holds the press ends the press: the release events, without the click. Main thread only.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/input/PointerEventData.h"
#include "engine/input/PointerRaycaster.h"

namespace engine {

class World;
struct PointerSample;

class PointerPipeline {
public:
    explicit PointerPipeline(World& world);
    ~PointerPipeline();
    PointerPipeline(const PointerPipeline&) = delete;
    PointerPipeline& operator=(const PointerPipeline&) = delete;

    float dragThreshold = 10;  // pixels

    // Joins the order; raycasters of one order are asked in the order they joined. Adding one that is in
    // already does nothing.
    void Add(PointerRaycaster& raycaster, PointerOrder order);
    void Remove(PointerRaycaster& raycaster);

    // The first raycaster's hit, in order; `answered` (when given) is the raycaster that gave it.
    bool Raycast(const Vector2& screenPosition, PointerHit& hit, PointerRaycaster** answered = nullptr) const;

    bool pressed() const { return pressed_; }

private:
    struct Entry {
        PointerRaycaster* raycaster;
        PointerOrder order;
    };

    void Process();
    void Press(const PointerSample& s);
    void Hold(const PointerSample& s);
    void Release(const Vector2& position, bool mayClick);

    World& world_;
    int hook_ = 0;
    std::vector<Entry> raycasters_;  // a handful, sorted by order
    bool pressed_ = false;
    bool fromTouch_ = false;
    bool eligibleForClick_ = false;
    PointerEventData data_;
    PointerRaycaster* pressRaycaster_ = nullptr;  // null once it leaves
    Ref<GameObject> mouseTarget_, clickTarget_, upReceiver_;
};

}  // namespace engine
