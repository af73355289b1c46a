/*
 * Collects raw input events from any thread and turns them into a stable state for one frame. The
 * feed methods append to a queue under a mutex; BeginFrame clears the previous frame's
 * transitions, takes the queue and applies events until one has to wait, then puts that one and
 * its successors back. The getters read the result and take no lock. touches_ and tracks_ are
 * parallel vectors: the same index means the same finger, so they must grow and shrink together.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

// Belongs to no world, so no hook begins its frames, and events fed to it stay queued unless
// someone calls BeginFrame directly.
Input& IdleInput() {
    static Input idle;
    return idle;
}

bool ValidButton(int button) {
    return button >= 0 && button < Input::kMouseButtonCount;
}

size_t KeyIndex(KeyCode key) {
    return static_cast<size_t>(key);
}

// Checks the raw code of a queued event. The key getters index their arrays without this check and
// rely on a KeyCode within range.
bool ValidKey(int code) {
    return code >= 0 && code < kKeyCodeCount;
}

}  // namespace

Input::Input(World& world) : world_(&world) {
    // The hook captures this, so the object must stay at its address until the destructor removes
    // the hook. The delta is read when the hook runs, which gives each frame its own.
    frameHook_ = world.AddHook(FramePhase::Sources, [this] { BeginFrame(world_->time().deltaTime); });
}

Input::~Input() {
    if (world_) world_->RemoveHook(frameHook_);
}

Input& Input::Current() {
    World* world = World::Current();
    return world != nullptr ? world->Service<Input>() : IdleInput();
}

void Input::BeginFrame(float deltaTime) {
    keysDown_.fill(false);
    keysUp_.fill(false);
    buttonsDown_.fill(false);
    buttonsUp_.fill(false);
    scrollDelta_ = Vector2{};
    // Kept from before the events so that several moves in one frame add up to a single
    // mouseDelta_.
    const Vector2 previousMouse = mousePosition_;
    // Advanced before events are applied, so all touches of a frame share one time. This clock is
    // the sum of frame deltas, and tap intervals are measured in it.
    clock_ += deltaTime;

    // Lifted fingers are reported for one frame, then dropped; the others hold still until moved.
    for (size_t i = touches_.size(); i-- > 0;) {
        // Walking backwards means an erase shifts only entries that were already visited.
        if (touches_[i].phase == TouchPhase::Ended || touches_[i].phase == TouchPhase::Canceled) {
            touches_.erase(touches_.begin() + static_cast<std::ptrdiff_t>(i));
            tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (size_t i = 0; i < touches_.size(); ++i) {
        touches_[i].phase = TouchPhase::Stationary;
        touches_[i].deltaPosition = Vector2{};
        tracks_[i].began = tracks_[i].ended = tracks_[i].changed = false;
        tracks_[i].sinceChange += deltaTime;
    }

    std::vector<Event> events;
    // Cleared before the swap so that pendingText_ receives an empty string and typed text is not
    // delivered twice.
    inputString_.clear();
    {
        std::lock_guard lock(queueMutex_);
        // The lock covers just the swaps, so feeding threads do not wait while events are applied.
        // Text is taken whole, even when key events fed along with it are held back.
        events.swap(queue_);
        inputString_.swap(pendingText_);
    }
    size_t applied = 0;
    while (applied < events.size() && Apply(events[applied])) ++applied;
    // For press A, release A, press B, the first frame applies press A and the other two wait, B
    // included, because order matters more than speed. The next frame applies both.
    if (applied < events.size()) {
        // Put the rest back in front of whatever was fed meanwhile, keeping the order.
        std::lock_guard lock(queueMutex_);
        queue_.insert(queue_.begin(), events.begin() + static_cast<std::ptrdiff_t>(applied), events.end());
    }

    mouseDelta_ = mousePosition_ - previousMouse;
    for (size_t i = 0; i < touches_.size(); ++i) {
        // Reported before the reset, so a moving touch shows the time since its previous change.
        // At 0.02 s a frame, two still frames and then a move give 0.06, and counting starts again
        // from 0.
        touches_[i].deltaTime = tracks_[i].sinceChange;
        if (tracks_[i].changed) tracks_[i].sinceChange = 0;
    }
}

// True means the event is used up, even if it was ignored. False must be returned before any state
// changes, because the same event is applied again next frame.
bool Input::Apply(const Event& event) {
    switch (event.kind) {
        case EventKind::KeyPress: {
            // A bad code counts as used up; returning false would hold it at the front of the
            // queue forever and block everything behind it.
            if (!ValidKey(event.code)) return true;
            const auto k = static_cast<size_t>(event.code);
            // Pressed again in the frame of its release: waiting keeps Down and Up from both being
            // true for one key in one frame.
            if (keysUp_[k]) return false;
            // A repeated press of a held key, as keyboards send by auto-repeat, sets no second
            // Down.
            if (!keys_[k]) keys_[k] = keysDown_[k] = true;
            return true;
        }
        case EventKind::KeyRelease: {
            if (!ValidKey(event.code)) return true;
            const auto k = static_cast<size_t>(event.code);
            if (keysDown_[k]) return false;
            // A release of a key that was not held reports no Up.
            if (keys_[k]) {
                keys_[k] = false;
                keysUp_[k] = true;
            }
            return true;
        }
        case EventKind::MousePress: {
            if (!ValidButton(event.code)) return true;
            const auto b = static_cast<size_t>(event.code);
            // Mouse buttons follow the same waiting rules as keys.
            if (buttonsUp_[b]) return false;
            if (!buttons_[b]) buttons_[b] = buttonsDown_[b] = true;
            return true;
        }
        case EventKind::MouseRelease: {
            if (!ValidButton(event.code)) return true;
            const auto b = static_cast<size_t>(event.code);
            if (buttonsDown_[b]) return false;
            if (buttons_[b]) {
                buttons_[b] = false;
                buttonsUp_[b] = true;
            }
            return true;
        }
        case EventKind::MousePosition:
            mousePosition_ = event.value;
            return true;
        case EventKind::Scroll:
            // Wheel events within a frame add up, whereas positions, attitude and joystick keep
            // the latest value.
            scrollDelta_ = scrollDelta_ + event.value;
            return true;
        case EventKind::GyroAttitude:
            gyro_.attitude = event.rotation;
            return true;
        case EventKind::Joystick:
            // Each axis is clamped by itself, so (3, 0.5) becomes (1, 0.5). The value holds over
            // frames until the next joystick event.
            joystick_ =
                Vector2{std::clamp(event.value.x, -1.0f, 1.0f), std::clamp(event.value.y, -1.0f, 1.0f)};
            return true;
        case EventKind::TouchBegin:
        case EventKind::TouchMove:
        case EventKind::TouchEnd:
        case EventKind::TouchCancel:
            return ApplyTouch(event);
    }
    return true;
}

bool Input::ApplyTouch(const Event& event) {
    const int index = FindTouch(event.code);
    // A begin for a finger that is already down skips this block and is treated as a move below.
    if (event.kind == EventKind::TouchBegin && index < 0) {
        if (!multiTouchEnabled_ && !touches_.empty()) {
            // A finger lifted in this frame is still listed, so ended tracks are left out; a new
            // finger may then take over at once.
            const bool anyDown =
                std::any_of(tracks_.begin(), tracks_.end(), [](const TouchTrack& t) { return !t.ended; });
            if (anyDown) return true;  // a second finger is not seen without multi-touch
        }
        Touch touch;
        touch.fingerId = event.code;
        touch.position = event.value;
        touch.phase = TouchPhase::Began;
        // A tap that ended at 2.0 s at (100, 100) followed by a touch at 2.3 s at (110, 100) is
        // 0.3 s and 10 pixels away, so the count goes from 1 to 2. The far negative initial end
        // time makes the first touch count 1.
        const bool continuesTaps = clock_ - lastTouchEndTime_ <= kMultiTapSeconds &&
                                   Vector2::Distance(event.value, lastTouchEndPosition_) <= kMultiTapPixels;
        touch.tapCount = continuesTaps ? lastTouchTapCount_ + 1 : 1;
        touches_.push_back(touch);
        TouchTrack track;
        track.began = track.changed = true;
        tracks_.push_back(track);
        return true;
    }
    if (index < 0) return true;  // a finger we never saw go down (or one refused without multi-touch)

    auto& touch = touches_[static_cast<size_t>(index)];
    auto& track = tracks_[static_cast<size_t>(index)];
    if (track.ended) {
        // Down again in the frame it was lifted: a new touch, next frame. Late moves and ends are dropped.
        return event.kind != EventKind::TouchBegin;
    }
    const bool lifting = event.kind == EventKind::TouchEnd || event.kind == EventKind::TouchCancel;
    if (lifting && track.began) return false;  // let Began be seen for a frame first

    if (track.began) {
        touch.position = event.value;  // moved before its first frame: still just began, at the latest place
        return true;
    }
    // Steps add up over the frame: moves from x 0 to 3 and then to 5 give a delta of 5. A finger
    // that goes out and back has a zero delta but is still Moved.
    const Vector2 step = event.value - touch.position;
    touch.deltaPosition = touch.deltaPosition + step;
    touch.position = event.value;
    if (lifting) {
        touch.phase = event.kind == EventKind::TouchEnd ? TouchPhase::Ended : TouchPhase::Canceled;
        track.ended = track.changed = true;
        // A cancelled touch leaves the tap record alone, so it neither starts nor extends a
        // multi-tap.
        if (event.kind == EventKind::TouchEnd) {
            lastTouchEndTime_ = clock_;
            lastTouchEndPosition_ = touch.position;
            lastTouchTapCount_ = touch.tapCount;
        }
    } else if (step.x != 0 || step.y != 0) {
        // Reached only for a real step; a move to the same place leaves the touch Stationary and
        // its time since the last change running.
        touch.phase = TouchPhase::Moved;
        track.changed = true;
    }
    return true;
}

// A finger has at most one entry, since a new one is added only when this finds none.
int Input::FindTouch(int fingerId) const {
    for (size_t i = 0; i < touches_.size(); ++i) {
        if (touches_[i].fingerId == fingerId) return static_cast<int>(i);
    }
    return -1;
}

bool Input::GetKey(KeyCode key) const {
    return keys_[KeyIndex(key)];
}
bool Input::GetKeyDown(KeyCode key) const {
    return keysDown_[KeyIndex(key)];
}
bool Input::GetKeyUp(KeyCode key) const {
    return keysUp_[KeyIndex(key)];
}

// Counts held mouse buttons as well as keys, and stays true for as long as one is held.
bool Input::AnyKey() const {
    return std::any_of(keys_.begin(), keys_.end(), [](bool held) { return held; }) ||
           std::any_of(buttons_.begin(), buttons_.end(), [](bool held) { return held; });
}

bool Input::GetMouseButton(int button) const {
    return ValidButton(button) && buttons_[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonDown(int button) const {
    return ValidButton(button) && buttonsDown_[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) const {
    return ValidButton(button) && buttonsUp_[static_cast<size_t>(button)];
}

Vector3 Input::MousePosition() const {
    return Vector3{mousePosition_.x, mousePosition_.y, 0};
}

Vector2 Input::MouseScrollDelta() const {
    return scrollDelta_;
}

float Input::GetAxis(std::string_view name) const {
    const auto held = [this](KeyCode a, KeyCode b) { return GetKey(a) || GetKey(b); };
    if (name == "Mouse X") return mouseDelta_.x * kMouseAxisScale;
    if (name == "Mouse Y") return mouseDelta_.y * kMouseAxisScale;
    if (name == "Mouse ScrollWheel") return scrollDelta_.y * kMouseAxisScale;
    if (name == "Horizontal") {
        // Opposite directions cancel: right and left held together give 1 - 1 = 0.
        return (held(KeyCode::RightArrow, KeyCode::D) ? 1.0f : 0.0f) -
               (held(KeyCode::LeftArrow, KeyCode::A) ? 1.0f : 0.0f);
    }
    if (name == "Vertical") {
        return (held(KeyCode::UpArrow, KeyCode::W) ? 1.0f : 0.0f) -
               (held(KeyCode::DownArrow, KeyCode::S) ? 1.0f : 0.0f);
    }
    // insert reports true only for a name not seen before, which limits the log to one line per
    // name even when it is read each frame.
    if (unknownAxesLogged_.insert(std::string(name)).second) {
        Log::Error("Input axis " + std::string(name) + " is not set up.");
    }
    return 0;
}

Touch Input::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount()) {
        Log::Error("Touch index " + std::to_string(index) + " out of range (" + std::to_string(TouchCount()) +
                   " touches).");
        return Touch{};
    }
    return touches_[static_cast<size_t>(index)];
}

// Takes the event by value, so the cleaning changes a private copy and needs no lock. Codes are
// not checked here; Apply does that on the main thread.
void Input::Queue(Event event) {
    // Outside numbers must not poison the state: anything not finite reads as 0.
    const auto finite = [](float& v) {
        if (!std::isfinite(v)) v = 0;
    };
    finite(event.value.x);
    finite(event.value.y);
    finite(event.rotation.x);
    finite(event.rotation.y);
    finite(event.rotation.z);
    finite(event.rotation.w);
    std::lock_guard lock(queueMutex_);
    queue_.push_back(event);
}

void Input::PressKey(KeyCode key) {
    Queue({EventKind::KeyPress, static_cast<int>(key), {}, {}});
}
void Input::ReleaseKey(KeyCode key) {
    Queue({EventKind::KeyRelease, static_cast<int>(key), {}, {}});
}
void Input::SetMousePosition(Vector2 position) {
    Queue({EventKind::MousePosition, 0, position, {}});
}
void Input::PressMouseButton(int button) {
    Queue({EventKind::MousePress, button, {}, {}});
}
void Input::ReleaseMouseButton(int button) {
    Queue({EventKind::MouseRelease, button, {}, {}});
}
void Input::Scroll(Vector2 delta) {
    Queue({EventKind::Scroll, 0, delta, {}});
}
void Input::TouchBegin(int fingerId, Vector2 position) {
    Queue({EventKind::TouchBegin, fingerId, position, {}});
}
void Input::TouchMove(int fingerId, Vector2 position) {
    Queue({EventKind::TouchMove, fingerId, position, {}});
}
void Input::TouchEnd(int fingerId, Vector2 position) {
    Queue({EventKind::TouchEnd, fingerId, position, {}});
}
void Input::TouchCancel(int fingerId, Vector2 position) {
    Queue({EventKind::TouchCancel, fingerId, position, {}});
}
void Input::SetGyroAttitude(Quaternion attitude) {
    Queue({EventKind::GyroAttitude, 0, {}, attitude});
}
void Input::SetJoystick(Vector2 direction) {
    Queue({EventKind::Joystick, 0, direction, {}});
}

// Bypasses the event queue: pieces fed between two frames join into one string, with no order kept
// relative to key events.
void Input::TypeText(std::string_view text) {
    std::lock_guard lock(queueMutex_);
    pendingText_.append(text);
}

}  // namespace engine
