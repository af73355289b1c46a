/*
 * Plays a queue of input steps into an Input, one frame per Advance call. The builder methods only
 * append steps and return the object for chaining. Advance keeps the clock of the front step and
 * hands it to Run, whose outcome says whether the step stays, gives way within the same frame, or
 * gives way in the next one. Pointer sends the touch and mouse steps to the right device.
 */
#include "engine/input/ScriptedInput.h"

#include <algorithm>

#include "engine/input/Input.h"

namespace engine {
namespace {

// Frame deltas add up with rounding errors; a step due "now" must not slip to the next frame.
constexpr double kTimeSlack = 1e-4;

bool Due(double elapsed, float seconds) {
    // With the slack of 0.0001, a step of 0.3 seconds is due at an elapsed 0.29995.
    return elapsed + kTimeSlack >= seconds;
}

}  // namespace

ScriptedInput& ScriptedInput::Add(const Step& step) {
    steps_.push_back(step);
    return *this;
}

ScriptedInput& ScriptedInput::KeyTap(KeyCode key) {
    // Zero seconds still takes two frames, since Run doesn't look at the time in the frame of the
    // press.
    return HoldKey(key, 0);
}

ScriptedInput& ScriptedInput::HoldKey(KeyCode key, float seconds) {
    Step step{Kind::Key};
    step.key = key;
    step.seconds = seconds;
    return Add(step);
}

ScriptedInput& ScriptedInput::Tap(Vector2 position) {
    return Hold(position, 0);
}

ScriptedInput& ScriptedInput::Hold(Vector2 position, float seconds) {
    // Equal end points mark a pointer that stays still; Run then sends no moves and lifts it in
    // the frame the time is up.
    return Drag(position, position, seconds);
}

ScriptedInput& ScriptedInput::Drag(Vector2 from, Vector2 to, float seconds) {
    Step step{Kind::Touch};
    step.from = from;
    step.to = to;
    step.seconds = seconds;
    return Add(step);
}

ScriptedInput& ScriptedInput::MouseDrag(int button, Vector2 from, Vector2 to, float seconds) {
    Step step{Kind::MouseDrag};
    step.button = button;
    step.from = from;
    step.to = to;
    step.seconds = seconds;
    return Add(step);
}

ScriptedInput& ScriptedInput::MouseClick(int button, Vector2 position) {
    return MouseDrag(button, position, position, 0);
}

ScriptedInput& ScriptedInput::MoveMouse(Vector2 position) {
    Step step{Kind::MoveMouse};
    step.to = position;
    return Add(step);
}

ScriptedInput& ScriptedInput::Scroll(Vector2 delta) {
    Step step{Kind::Scroll};
    step.to = delta;
    return Add(step);
}

ScriptedInput& ScriptedInput::Wait(float seconds) {
    Step step{Kind::Wait};
    step.seconds = seconds;
    return Add(step);
}

ScriptedInput& ScriptedInput::WaitFrames(int frames) {
    Step step{Kind::WaitFrames};
    step.frames = frames;
    return Add(step);
}

ScriptedInput& ScriptedInput::SetJoystick(Vector2 direction) {
    Step step{Kind::Joystick};
    step.to = direction;
    return Add(step);
}

ScriptedInput& ScriptedInput::SetGyro(Quaternion attitude) {
    Step step{Kind::Gyro};
    step.rotation = attitude;
    return Add(step);
}

ScriptedInput& ScriptedInput::Type(std::string text) {
    Step step{Kind::Text};
    step.text = std::move(text);
    return Add(step);
}

void ScriptedInput::Clear() {
    steps_.clear();
    // Makes the next step added start with fresh counters instead of inheriting those of the
    // dropped one.
    started_ = false;
}

void ScriptedInput::Advance(Input& input, float deltaTime) {
    // Time counts only for a step that began in an earlier frame, so a step sees zero elapsed time
    // and frame 0 on its first run.
    if (started_) {
        elapsed_ += deltaTime;
        ++frame_;
    }
    // Loops so that steps which finish at once share a frame with the one after them. Time left
    // over is not carried on: at 0.1 seconds a frame, a wait of 0.25 ends at 0.3 and the next step
    // starts from 0.
    while (!steps_.empty()) {
        if (!started_) {
            started_ = true;
            arrived_ = false;
            elapsed_ = 0;
            frame_ = 0;
        }
        const Outcome outcome = Run(steps_.front(), input);
        if (outcome == Outcome::Running) return;
        // Popped only after Run returns, because Run works on a reference to this element.
        steps_.pop_front();
        started_ = false;
        if (outcome == Outcome::DoneAfterFrame) return;
    }
}

ScriptedInput::Outcome ScriptedInput::Run(const Step& step, Input& input) {
    switch (step.kind) {
        case Kind::Key:
            if (frame_ == 0) {
                input.PressKey(step.key);
                return Outcome::Running;
            }
            if (!Due(elapsed_, step.seconds)) return Outcome::Running;
            input.ReleaseKey(step.key);
            return Outcome::DoneAfterFrame;
        case Kind::Touch:
        case Kind::MouseDrag: {
            if (frame_ == 0) {
                Pointer(step, input, PointerAction::Down, step.from);
                return Outcome::Running;
            }
            // The pointer reached its end in an earlier frame, so this one just lifts it. A drag
            // from x = 0 to 100 in 1 second, at 0.25 a frame, goes down at 0, moves to 25, 50, 75
            // and 100 in frames 1 to 4, and is lifted in frame 5.
            if (arrived_) {
                Pointer(step, input, PointerAction::Up, step.to);
                return Outcome::DoneAfterFrame;
            }
            // A length of zero counts as due, which keeps the division below from running with it.
            // Being due also pins t to 1, so a long frame can't overshoot the end point.
            const bool due = step.seconds <= 0 || Due(elapsed_, step.seconds);
            const float t = due ? 1.0f : static_cast<float>(elapsed_ / step.seconds);
            const bool still = step.from == step.to;
            if (!still) Pointer(step, input, PointerAction::Move, step.from + (step.to - step.from) * t);
            if (!due) return Outcome::Running;
            arrived_ = true;
            if (!still) return Outcome::Running;  // the last move gets a frame of its own
            Pointer(step, input, PointerAction::Up, step.to);
            return Outcome::DoneAfterFrame;
        }
        case Kind::MoveMouse:
            input.SetMousePosition(step.to);
            return Outcome::DoneNow;
        case Kind::Scroll:
            input.Scroll(step.to);
            return Outcome::DoneNow;
        case Kind::Wait:
            return Due(elapsed_, step.seconds) ? Outcome::DoneNow : Outcome::Running;
        case Kind::WaitFrames:
            // WaitFrames(2) reached in frame N lets the next step run in frame N + 2; zero or less
            // doesn't wait at all.
            return frame_ >= step.frames ? Outcome::DoneNow : Outcome::Running;
        case Kind::Joystick:
            input.SetJoystick(step.to);
            return Outcome::DoneNow;
        case Kind::Gyro:
            input.SetGyroAttitude(step.rotation);
            return Outcome::DoneNow;
        case Kind::Text:
            input.TypeText(step.text);
            // Ends the frame, so two text steps in a row are typed in separate frames.
            return Outcome::DoneAfterFrame;
    }
    return Outcome::DoneNow;
}

void ScriptedInput::Pointer(const Step& step, Input& input, PointerAction action, Vector2 position) {
    if (step.kind == Kind::Touch) {
        switch (action) {
            case PointerAction::Down:
                // Scripted touches use finger 0 throughout; steps run one at a time, so no second
                // finger is needed.
                input.TouchBegin(0, position);
                break;
            case PointerAction::Move:
                input.TouchMove(0, position);
                break;
            case PointerAction::Up:
                input.TouchEnd(0, position);
                break;
        }
        return;
    }
    // The position goes first, so that a press or release happens at the step's point and not
    // where the mouse was before.
    input.SetMousePosition(position);
    if (action == PointerAction::Down) input.PressMouseButton(step.button);
    if (action == PointerAction::Up) input.ReleaseMouseButton(step.button);
}

}  // namespace engine
