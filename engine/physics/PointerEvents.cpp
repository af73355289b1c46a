/*
 * Turns the primary pointer's state into press, hold and release messages. Process reads one
 * sample and picks the steps to run; Press casts the ray and stores the receivers, and Hold and
 * Release message those without casting again. The steps share data_, whose address goes to the
 * handlers that take an argument, and the Refs mouseTarget_ and upReceiver_. A press that is
 * blocked or hits nothing still sets pressed_, so the later steps run and find empty Refs.
 */
#include "engine/physics/PointerEvents.h"

#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"

namespace engine {

namespace {

// The first object from go up through its parents that has the method.
GameObject* FindReceiver(GameObject* go, std::string_view method) {
    for (; go; go = go->parentObject()) {
        if (go->HasMethod(method)) return go;
    }
    return nullptr;
}

}  // namespace

PointerEvents::PointerEvents(World& world, PhysicsWorld& physics) : world_(world), physics_(physics) {
    hook_ = world_.AddHook(FramePhase::FrameStart, [this] { Process(); });
}

PointerEvents::~PointerEvents() {
    // The hook's lambda holds this, so it must not outlive the object.
    world_.RemoveHook(hook_);
}

PointerEvents::Sample PointerEvents::Read() const {
    const Input& input = Input::Current();
    // Once pressed, the pointer that began the press is followed to its end.
    return ReadPrimaryPointer(input, pressed_ ? fromTouch_ : input.TouchCount() > 0);
}

void PointerEvents::Process() {
    if (!enabled) {
        // Switching off in mid-press ends the press at its last known position, so the receivers
        // still get their closing events, once.
        if (pressed_) Release(data_.position);
        return;
    }
    const Sample s = Read();
    if (!s.present) {
        if (pressed_) Release(data_.position);  // the finger vanished without an end
        return;
    }
    if (s.began) {
        // Press overwrites the receivers, so a press still open has to be closed first.
        if (pressed_) Release(data_.position);
        fromTouch_ = Input::Current().TouchCount() > 0;
        Press(s);
    } else if (pressed_ && !s.ended) {
        Hold(s);
    }
    // Tested apart from the branch above: a tap that begins and ends within one sample gets both
    // Press and Release.
    if (s.ended && pressed_) Release(s.position);
}

void PointerEvents::Press(const Sample& s) {
    pressed_ = true;
    data_.pointerId = s.id;
    data_.position = data_.pressPosition = s.position;
    data_.delta = Vector2::Zero();
    data_.dragging = false;
    data_.pressTime = static_cast<float>(world_.time().time);
    data_.pressWorldPosition = data_.pressWorldNormal = Vector3::Zero();
    // Cleared before the early returns below; otherwise a press that reaches no collider would go
    // on messaging the receivers of the previous one.
    data_.pointerPress.reset();
    data_.pointerDrag.reset();
    mouseTarget_.reset();
    upReceiver_.reset();

    if (blocksPointer && blocksPointer(s.position)) return;
    Camera* camera = eventCamera ? eventCamera.get() : Camera::main();
    if (!camera || !camera->isActiveAndEnabled()) return;
    const Ray ray = camera->ScreenPointToRay({s.position.x, s.position.y, 0});
    const int mask = static_cast<int>(camera->cullingMask()) & PhysicsWorld::kDefaultRaycastLayers;
    RaycastHit hit;
    if (!physics_.Raycast(ray, hit, camera->farClipPlane, mask)) return;

    GameObject* target = hit.collider->gameObject();
    data_.pressWorldPosition = hit.point;
    data_.pressWorldNormal = hit.normal;
    mouseTarget_ = target;
    GameObject* down = FindReceiver(target, "OnPointerDown");
    data_.pointerPress = down;
    upReceiver_ = down ? down : FindReceiver(target, "OnPointerUp");
    data_.pointerDrag = FindReceiver(target, "OnDrag");

    // Handlers may destroy or deactivate anything; every receiver is re-read through its Ref.
    target->SendMessage("OnMouseDown");
    if (GameObject* r = data_.pointerPress.get()) r->SendMessage("OnPointerDown", &data_);
}

void PointerEvents::Hold(const Sample& s) {
    if (GameObject* t = mouseTarget_.get()) t->SendMessage("OnMouseDrag");
    const Vector2 delta = s.position - data_.position;
    if (delta == Vector2::Zero()) return;
    data_.delta = delta;
    data_.position = s.position;
    GameObject* drag = data_.pointerDrag.get();
    if (!drag) return;
    // Measured from the press, not from the last frame: with a threshold of 10, two moves of 6
    // pixels the same way start the drag on the second (12 >= 10), and that frame sends both
    // OnBeginDrag and OnDrag.
    if (!data_.dragging && (s.position - data_.pressPosition).Magnitude() >= dragThreshold) {
        data_.dragging = true;
        drag->SendMessage("OnBeginDrag", &data_);
    }
    if (data_.dragging) {
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnDrag", &data_);
    }
}

void PointerEvents::Release(const Vector2& position) {
    // Cleared before the messages, so a handler that asks pressed() sees the press as over.
    pressed_ = false;
    // Needs the old position, so it comes before the overwrite; a release at the last known
    // position gives zero.
    data_.delta = position - data_.position;
    data_.position = position;
    if (GameObject* up = upReceiver_.get()) up->SendMessage("OnPointerUp", &data_);
    if (data_.dragging) {
        if (GameObject* d = data_.pointerDrag.get()) d->SendMessage("OnEndDrag", &data_);
    }
    if (GameObject* t = mouseTarget_.get()) t->SendMessage("OnMouseUp");
    // Cleared only after the messages, so an OnPointerUp handler can still tell a drag from a
    // click.
    data_.dragging = false;
    mouseTarget_.reset();
    upReceiver_.reset();
}

}  // namespace engine
