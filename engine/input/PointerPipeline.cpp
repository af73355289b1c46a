/*
 * Turns one pointer sample per frame into press, hold and release messages for game objects.
 * Process runs from a frame-start hook, reads the sample and calls Press, Hold or Release. Press
 * raycasts once and stores the receivers, which the later stages reuse; Release raycasts again,
 * just to decide on the click. Handlers run in the middle of these methods and may call Remove,
 * which can end the press from inside, so state is checked again after messages go out.
 */
#include "engine/input/PointerPipeline.h"

#include <algorithm>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace engine {

// One frame of the primary pointer.
struct PointerSample {
    bool present = false, began = false, ended = false;
    int id = -1;  // the finger; -1 for the mouse
    Vector2 position;
};

namespace {

// Touch 0 when `useTouch`, else the left mouse button.
PointerSample ReadPrimaryPointer(const Input& input, bool useTouch) {
    PointerSample s;
    if (useTouch) {
        if (input.TouchCount() == 0) return s;
        const Touch touch = input.GetTouch(0);
        s.present = true;
        s.began = touch.phase == TouchPhase::Began;
        s.ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        s.id = touch.fingerId;
        s.position = touch.position;
        return s;
    }
    s.began = input.GetMouseButtonDown(0);
    s.ended = input.GetMouseButtonUp(0);
    // Counting both edges keeps the release frame present even when the button no longer reads as
    // held. Otherwise Process would take it for a vanished pointer and release at the previous
    // position.
    s.present = s.began || s.ended || input.GetMouseButton(0);
    s.position = input.MousePosition().ToVector2();
    return s;
}

// The first object from go up through its parents that has the method.
GameObject* FindReceiver(GameObject* go, std::string_view method) {
    for (; go; go = go->parentObject()) {
        if (go->HasMethod(method)) return go;
    }
    return nullptr;
}

}  // namespace

GameObject* PointerRaycaster::ClickTarget(GameObject* hit) {
    return FindReceiver(hit, "OnPointerClick");
}

void PointerRaycaster::Click(GameObject& target, PointerEventData& data) {
    target.SendMessage("OnPointerClick", &data);
}

PointerPipeline::PointerPipeline(World& world) : world_(world) {
    // The hook captures this, so the pipeline must stay at one address and take the hook out
    // before it dies.
    hook_ = world_.AddHook(FramePhase::FrameStart, [this] { Process(); });
}

PointerPipeline::~PointerPipeline() {
    world_.RemoveHook(hook_);
}

void PointerPipeline::Add(PointerRaycaster& raycaster, PointerOrder order) {
    const auto same = [&](const Entry& e) { return e.raycaster == &raycaster; };
    if (std::any_of(raycasters_.begin(), raycasters_.end(), same)) return;
    // upper_bound lands behind entries of equal order, which keeps them in joining order: adding
    // Physics to Ui, Physics, Planes puts it at index 2, just before Planes.
    const auto at = std::upper_bound(raycasters_.begin(), raycasters_.end(), order,
                                     [](PointerOrder o, const Entry& e) { return o < e.order; });
    raycasters_.insert(at, Entry{&raycaster, order});
}

void PointerPipeline::Remove(PointerRaycaster& raycaster) {
    std::erase_if(raycasters_, [&](const Entry& e) { return e.raycaster == &raycaster; });
    if (pressRaycaster_ != &raycaster) return;
    // Cleared before Release runs, so that nothing there calls into the raycaster that is leaving.
    pressRaycaster_ = nullptr;
    if (pressed_) Release(data_.position, false);
}

bool PointerPipeline::Raycast(const Vector2& screenPosition, PointerHit& hit,
                              PointerRaycaster** answered) const {
    for (const Entry& e : raycasters_) {
        // Each raycaster starts from a blank hit, so values left by one that missed can't leak
        // into the next answer. An answer of true without a target counts as a miss too.
        hit = PointerHit{};
        if (e.raycaster->RaycastPointer(screenPosition, hit) && hit.target) {
            if (answered) *answered = e.raycaster;
            return true;
        }
    }
    hit = PointerHit{};
    if (answered) *answered = nullptr;
    return false;
}

void PointerPipeline::Process() {
    const Input& input = world_.Service<Input>();
    // Once pressed, the pointer that began the press is followed to its end.
    const PointerSample s = ReadPrimaryPointer(input, pressed_ ? fromTouch_ : input.TouchCount() > 0);
    if (!s.present) {
        if (pressed_) Release(data_.position, true);  // the finger vanished without an end
        return;
    }
    if (s.began) {
        // A new press begins while the old one is still open, so the old one is finished first, at
        // its last known position, and its receivers get their release events.
        if (pressed_) Release(data_.position, true);
        fromTouch_ = input.TouchCount() > 0;
        Press(s);
    } else if (pressed_ && !s.ended) {
        Hold(s);
    }
    // Tested apart from the branches above because a quick tap can begin and end in one sample,
    // which then runs Press and Release in the same frame. pressed_ is read again since a handler
    // may have ended the press already.
    if (s.ended && pressed_) Release(s.position, true);
}

void PointerPipeline::Press(const PointerSample& s) {
    // Set before the raycast, so a press that hits nothing still counts as a press. It has no
    // receivers, and sliding onto an object later sends that object nothing.
    pressed_ = true;
    data_.pointerId = s.id;
    data_.position = data_.pressPosition = s.position;
    data_.delta = Vector2::Zero();
    data_.dragging = false;
    data_.pressTime = static_cast<float>(world_.time().time);
    data_.pressWorldPosition = data_.pressWorldNormal = Vector3::Zero();
    // Receivers of the previous press are dropped before the raycast, because the early return on
    // a miss would otherwise leave them in place.
    data_.pointerPress.reset();
    data_.pointerDrag.reset();
    mouseTarget_.reset();
    clickTarget_.reset();
    upReceiver_.reset();
    eligibleForClick_ = false;

    PointerHit hit;
    if (!Raycast(s.position, hit, &pressRaycaster_)) return;
    GameObject* target = hit.target;
    data_.pressWorldPosition = hit.worldPosition;
    data_.pressWorldNormal = hit.worldNormal;
    if (hit.mouseMessages) mouseTarget_ = target;
    GameObject* down = FindReceiver(target, "OnPointerDown");
    data_.pointerPress = down;
    // An object that got "OnPointerDown" is also the one sent "OnPointerUp", even if a different
    // parent has that method.
    upReceiver_ = down ? down : FindReceiver(target, "OnPointerUp");
    data_.pointerDrag = FindReceiver(target, "OnDrag");
    clickTarget_ = pressRaycaster_->ClickTarget(target);
    eligibleForClick_ = static_cast<bool>(clickTarget_);

    // Handlers may destroy or deactivate anything, the raycasters too; receivers are re-read through their
    // Refs.
    if (GameObject* m = mouseTarget_.get()) m->SendMessage("OnMouseDown");
    if (GameObject* d = data_.pointerPress.get()) d->SendMessage("OnPointerDown", &data_);
}

void PointerPipeline::Hold(const PointerSample& s) {
    if (GameObject* m = mouseTarget_.get()) m->SendMessage("OnMouseDrag");
    if (!pressed_) return;  // the handler ended the press
    const Vector2 delta = s.position - data_.position;
    if (delta == Vector2::Zero()) return;
    data_.delta = delta;
    // Updated even when there is no drag target or the threshold isn't reached, so delta covers
    // just the latest movement. With a threshold of 10, moving from x = 100 to 104 and then to 112
    // starts the drag on the second move with a delta of 8; the first 4 pixels are not reported.
    data_.position = s.position;
    GameObject* drag = data_.pointerDrag.get();
    if (!drag) return;
    // Distance is measured in a straight line from the press point, not along the path. Once
    // dragging is set, coming back inside the threshold doesn't stop the drag.
    if (!data_.dragging && (s.position - data_.pressPosition).Magnitude() >= dragThreshold) {
        data_.dragging = true;
        // The drag takes the pointer away from what was pressed, unless that is the dragged object.
        if (clickTarget_.get() != drag) eligibleForClick_ = false;
        if (GameObject* up = upReceiver_.get(); up && up != drag) {
            // Reset before sending, so that a Release, now or later in this press, doesn't send
            // "OnPointerUp" a second time.
            upReceiver_.reset();
            up->SendMessage("OnPointerUp", &data_);
        }
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnBeginDrag", &data_);
    }
    // Read again because a handler that removes the raycaster runs Release, which clears dragging;
    // "OnDrag" must not follow "OnEndDrag".
    if (data_.dragging) {
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnDrag", &data_);
    }
}

void PointerPipeline::Release(const Vector2& position, bool mayClick) {
    // Cleared first, so a handler below that removes the raycaster doesn't start a second Release
    // through Remove.
    pressed_ = false;
    data_.delta = position - data_.position;
    data_.position = position;
    if (GameObject* up = upReceiver_.get()) up->SendMessage("OnPointerUp", &data_);
    // The handler above may have made the raycaster leave.
    if (GameObject* target = clickTarget_.get(); target && eligibleForClick_ && mayClick && pressRaycaster_) {
        PointerHit hit;
        PointerRaycaster* answered = nullptr;
        // Click targets are compared, not the objects hit: with the default ClickTarget, pressing
        // one child of a button and releasing over another still clicks the button. Raycast
        // returning true guarantees that answered is set before it is used.
        if (Raycast(position, hit, &answered) && answered == pressRaycaster_ &&
            answered->ClickTarget(hit.target) == target) {
            answered->Click(*target, data_);
        }
    }
    if (data_.dragging) {
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnEndDrag", &data_);
    }
    if (GameObject* m = mouseTarget_.get()) m->SendMessage("OnMouseUp");
    // Cleared after the messages, so "OnPointerUp" and click handlers can still see that the press
    // was a drag. pointerPress and pointerDrag keep their values until the next press.
    data_.dragging = false;
    mouseTarget_.reset();
    clickTarget_.reset();
    upReceiver_.reset();
    pressRaycaster_ = nullptr;
}

}  // namespace engine
