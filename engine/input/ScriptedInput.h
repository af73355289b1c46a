#pragma once
// A list of input steps played frame by frame into an Input: what tests and the player's stdin transport
// use in place of a person. Call Advance once per frame, before Input::BeginFrame, with that frame's delta.
//
// Steps run one after another. Steps that only set a value (joystick, gyroscope, mouse position, scroll)
// take no frame of their own, so the next step starts in the same frame. Presses take frames: the press
// goes out in the step's first frame, the release in a later one, and the next step starts in the frame
// after the release. Touches and the mouse are separate devices: a touch step never moves or presses the
// mouse (a phone has none), and mouse steps never touch.
// Main thread only.
#include <deque>
#include <string>

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

namespace engine {

class Input;

class ScriptedInput {
public:
    ScriptedInput& KeyTap(KeyCode key);  // press in one frame, release in the next
    ScriptedInput& HoldKey(KeyCode key, float seconds);
    ScriptedInput& Tap(Vector2 position);                  // touch began in one frame, ended in the next
    ScriptedInput& Hold(Vector2 position, float seconds);  // a touch kept still, then lifted
    // Touch down at from; each later frame moves it along the line by the frame's share of seconds; it is
    // lifted at to in the frame after it arrives.
    ScriptedInput& Drag(Vector2 from, Vector2 to, float seconds);
    ScriptedInput& MouseDrag(int button, Vector2 from, Vector2 to, float seconds);  // the mouse alone
    ScriptedInput& MouseClick(int button, Vector2 position);  // press in one frame, release in the next
    ScriptedInput& MoveMouse(Vector2 position);
    ScriptedInput& Scroll(Vector2 delta);
    ScriptedInput& Wait(float seconds);
    ScriptedInput& WaitFrames(int frames);
    ScriptedInput& SetJoystick(Vector2 direction);
    ScriptedInput& SetGyro(Quaternion attitude);
    ScriptedInput& Type(std::string text);  // typed in one frame (see Input::InputString)

    void Advance(Input& input, float deltaTime);
    bool Idle() const { return steps_.empty(); }
    void Clear();

private:
    enum class Kind { Key, Touch, MouseDrag, MoveMouse, Scroll, Wait, WaitFrames, Joystick, Gyro, Text };
    enum class Outcome { Running, DoneNow, DoneAfterFrame };
    struct Step {
        Kind kind;
        KeyCode key = KeyCode::A;
        int button = 0;
        Vector2 from;
        Vector2 to;
        float seconds = 0;
        int frames = 0;
        Quaternion rotation;
        std::string text;
    };

    ScriptedInput& Add(const Step& step);
    Outcome Run(const Step& step, Input& input);
    enum class PointerAction { Down, Move, Up };
    void Pointer(const Step& step, Input& input, PointerAction action, Vector2 position);

    std::deque<Step> steps_;
    bool started_ = false;  // the front step has run at least once
    bool arrived_ = false;  // the front drag has reached its end point
    double elapsed_ = 0;    // seconds since the front step started
    int frame_ = 0;         // frames since the front step started
};

}  // namespace engine
