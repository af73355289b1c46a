#pragma once
// One frame's input state: keys, mouse, touches, gyroscope and the on-screen joystick.
//
// Raw events (from the scripted source, a window front end or the host) are queued by the feed methods and
// turned into the frame's state by BeginFrame. Each world has one Input service (world.Service<Input>()),
// which joins the frame: BeginFrame runs in the world's source phase. Down
// and up flags last exactly one frame. Events apply in the order they were fed; when an event would undo a
// transition already made in the frame being built (a release after a press of the same key, a touch ended
// in the frame it began), it and every later event wait for the next frame, so quick taps are never lost.
//
// Threading: the feed methods may be called from any thread; BeginFrame and every read belong to the main
// thread. Coordinates are screen pixels with the origin at the bottom-left corner, y up.
#include <array>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

namespace engine {

class World;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;  // movement since the previous frame
    float deltaTime = 0;    // seconds since the touch last changed (began or moved)
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

struct Gyroscope {
    bool enabled = false;
    Quaternion attitude;  // device rotation in the sensor's frame; identity when the device lies still
};

class Input {
public:
    static constexpr int kMouseButtonCount = 3;  // 0 left, 1 right, 2 middle
    static constexpr float kMouseAxisScale = 0.1f;
    static constexpr float kMultiTapSeconds = 0.5f;  // a touch that begins this soon after one ended ...
    static constexpr float kMultiTapPixels = 50.0f;  // ... and this close to it continues its tap count

    Input() = default;
    explicit Input(World& world);  // the world's own: begins each of its frames
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The instance components read: the current world's. Never null: outside any world an idle
    // instance answers.
    static Input& Current();

    void BeginFrame(float deltaTime);

    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool AnyKey() const;

    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    Vector3 MousePosition() const;  // z is 0
    Vector2 MouseScrollDelta() const;

    // "Mouse X", "Mouse Y" (frame's mouse movement × 0.1), "Mouse ScrollWheel" (wheel y × 0.1),
    // "Horizontal", "Vertical" (arrows or WASD, -1, 0 or 1). An unknown name reads 0 and is logged once.
    float GetAxis(std::string_view name) const;

    int TouchCount() const { return static_cast<int>(touches_.size()); }
    Touch GetTouch(int index) const;  // out of range: logged, a default touch
    const std::vector<Touch>& Touches() const { return touches_; }

    Gyroscope& Gyro() { return gyro_; }
    const Gyroscope& Gyro() const { return gyro_; }
    Vector2 Joystick() const { return joystick_; }  // each axis in [-1, 1]
    // Text typed since the previous frame, in order; "\b" for a backspace, "\n" for enter.
    const std::string& InputString() const { return inputString_; }

    bool MultiTouchEnabled() const { return multiTouchEnabled_; }
    void SetMultiTouchEnabled(bool enabled) { multiTouchEnabled_ = enabled; }

    // What the device has; the player on a desktop may run as a phone, so these are settable.
    bool MousePresent() const { return mousePresent_; }
    void SetMousePresent(bool present) { mousePresent_ = present; }
    bool TouchSupported() const { return touchSupported_; }
    void SetTouchSupported(bool supported) { touchSupported_ = supported; }
    bool GyroSupported() const { return gyroSupported_; }
    void SetGyroSupported(bool supported) { gyroSupported_ = supported; }

    // Raw event feed, applied at the next BeginFrame.
    void PressKey(KeyCode key);
    void ReleaseKey(KeyCode key);
    void SetMousePosition(Vector2 position);
    void PressMouseButton(int button);
    void ReleaseMouseButton(int button);
    void Scroll(Vector2 delta);
    void TouchBegin(int fingerId, Vector2 position);
    void TouchMove(int fingerId, Vector2 position);
    void TouchEnd(int fingerId, Vector2 position);
    void TouchCancel(int fingerId, Vector2 position);
    void SetGyroAttitude(Quaternion attitude);
    void SetJoystick(Vector2 direction);
    void TypeText(std::string_view text);

private:
    enum class EventKind {
        KeyPress,
        KeyRelease,
        MousePosition,
        MousePress,
        MouseRelease,
        Scroll,
        TouchBegin,
        TouchMove,
        TouchEnd,
        TouchCancel,
        GyroAttitude,
        Joystick,
    };
    struct Event {
        EventKind kind;
        int code = 0;  // key, mouse button or finger id
        Vector2 value;
        Quaternion rotation;
    };
    struct TouchTrack {
        bool began = false;  // in the frame being built
        bool ended = false;
        bool changed = false;
        float sinceChange = 0;
    };

    void Queue(Event event);
    // False when the event must wait for the next frame.
    bool Apply(const Event& event);
    bool ApplyTouch(const Event& event);
    int FindTouch(int fingerId) const;

    World* world_ = nullptr;
    int frameHook_ = 0;

    std::mutex queueMutex_;
    std::vector<Event> queue_;
    std::string pendingText_;  // guarded by queueMutex_
    std::string inputString_;

    std::array<bool, kKeyCodeCount> keys_{};
    std::array<bool, kKeyCodeCount> keysDown_{};
    std::array<bool, kKeyCodeCount> keysUp_{};
    std::array<bool, kMouseButtonCount> buttons_{};
    std::array<bool, kMouseButtonCount> buttonsDown_{};
    std::array<bool, kMouseButtonCount> buttonsUp_{};
    Vector2 mousePosition_;
    Vector2 mouseDelta_;
    Vector2 scrollDelta_;

    std::vector<Touch> touches_;  // in the order the fingers went down
    std::vector<TouchTrack> tracks_;
    double clock_ = 0;
    double lastTouchEndTime_ = -1e9;
    Vector2 lastTouchEndPosition_;
    int lastTouchTapCount_ = 0;

    Gyroscope gyro_;
    Vector2 joystick_;
    bool multiTouchEnabled_ = true;
    bool mousePresent_ = true;
    bool touchSupported_ = true;
    bool gyroSupported_ = false;

    mutable std::set<std::string, std::less<>> unknownAxesLogged_;
};

}  // namespace engine
