/*
 * Plays scripted gestures into an Input and checks what a game polling that Input would see in
 * each frame. Every frame runs the same pair of calls: Advance feeds the events due by then, and
 * BeginFrame makes them visible, so that order must be kept. The script runs its steps one after
 * another and measures durations with the frame deltas passed in, not with a clock, which makes
 * the expected frames exact.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"

namespace engine {
namespace {

// What one frame showed: the first touch (if any) and mouse button 0.
struct Seen {
    // Empty when the frame had no touch; position then keeps its default and is not compared.
    std::optional<TouchPhase> phase;
    Vector2 position;
    bool mouseHeld = false;
    Vector2 mouse;
};

// One entry per frame, always exactly as many as asked for, even after the script has run out. The
// script and the input keep their state, so a caller can check both afterwards.
std::vector<Seen> Play(ScriptedInput& script, Input& input, float deltaTime, int frames) {
    std::vector<Seen> seen;
    for (int i = 0; i < frames; ++i) {
        script.Advance(input, deltaTime);
        input.BeginFrame(deltaTime);
        Seen frame;
        if (input.TouchCount() > 0) {
            frame.phase = input.GetTouch(0).phase;
            frame.position = input.GetTouch(0).position;
        }
        frame.mouseHeld = input.GetMouseButton(0);
        // Only x and y are kept, so the result can be compared with a Vector2.
        frame.mouse = Vector2{input.MousePosition().x, input.MousePosition().y};
        seen.push_back(frame);
    }
    return seen;
}

// Positions may be fewer than phases: frames past their end, and frames where no touch is
// expected, have only the phase checked.
void ExpectTouches(const std::vector<Seen>& seen, const std::vector<std::optional<TouchPhase>>& phases,
                   const std::vector<Vector2>& positions) {
    ASSERT_EQ(seen.size(), phases.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(seen[i].phase, phases[i]);
        if (i < positions.size() && phases[i]) {
            EXPECT_FLOAT_EQ(seen[i].position.x, positions[i].x);
            EXPECT_FLOAT_EQ(seen[i].position.y, positions[i].y);
        }
    }
}

// The first frame only presses, at the start point. Then each 0.1 s of the 0.4 s covers a quarter
// of the way, so the touch arrives in frame 4. The lift waits for frame 5 at the same place, which
// lets the arrival be seen as a move of its own.
TEST(ScriptedInput, DragMovesTheTouchByEachFramesShareAndLiftsItAfterArriving) {
    Input input;
    ScriptedInput script;
    script.Drag({0, 0}, {100, 50}, 0.4f);
    const auto seen = Play(script, input, 0.1f, 7);
    using P = TouchPhase;
    ExpectTouches(seen, {P::Began, P::Moved, P::Moved, P::Moved, P::Moved, P::Ended, std::nullopt},
                  {{0, 0}, {25, 12.5f}, {50, 25}, {75, 37.5f}, {100, 50}, {100, 50}});
    for (const Seen& frame : seen) {
        // A touch is a touch only: the mouse neither moves nor presses.
        EXPECT_FALSE(frame.mouseHeld);
        EXPECT_EQ(frame.mouse, (Vector2{0, 0}));
    }
    // Seven frames are one more than the drag uses, so by now no step is left.
    EXPECT_TRUE(script.Idle());
}

// The first delta, 0.5 s, goes by with the press and moves nothing. After that the elapsed times
// are 0.25, 0.75 and 1.0 s of the one-second drag, which gives x = 25, 75 and 100.
TEST(ScriptedInput, DragFollowsUnevenFrameDeltas) {
    Input input;
    ScriptedInput script;
    script.Drag({0, 0}, {100, 0}, 1.0f);
    std::vector<float> xs;
    for (const float dt : {0.5f, 0.25f, 0.5f, 0.25f}) {
        script.Advance(input, dt);
        input.BeginFrame(dt);
        // The touch still exists in all four frames, since the last one is the arrival and the
        // lift would come a frame later.
        xs.push_back(input.GetTouch(0).position.x);
    }
    EXPECT_EQ(xs, (std::vector<float>{0, 25, 75, 100}));
}

// Time counts from the press frame. For 0.3 s the following frames stand at 0.1, 0.2 and 0.3 s, so
// the third one lifts. A hold of 0 s still gets its own Began frame and lifts in the next.
TEST(ScriptedInput, TapAndHoldLiftTheTouchAtTheRightFrame) {
    using P = TouchPhase;
    struct Case {
        const char* name;
        float holdSeconds;
        std::vector<std::optional<TouchPhase>> phases;
    };
    const std::vector<Case> cases = {
        {"tap", 0, {P::Began, P::Ended, std::nullopt}},
        {"hold 0.3 s", 0.3f, {P::Began, P::Stationary, P::Stationary, P::Ended, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        ScriptedInput script;
        script.Hold({40, 60}, c.holdSeconds);
        const auto seen = Play(script, input, 0.1f, static_cast<int>(c.phases.size()));
        // The touch stays put, so one position is repeated for all frames; the entry for the frame
        // without a touch is ignored.
        ExpectTouches(seen, c.phases, std::vector<Vector2>(c.phases.size(), Vector2{40, 60}));
        for (const Seen& frame : seen) EXPECT_FALSE(frame.mouseHeld);
    }
}

TEST(ScriptedInput, StepsFollowEachOtherWithWaitsMeasuredInSeconds) {
    Input input;
    ScriptedInput script;
    // A key tap takes two frames, one for down and one for up. The wait stands at 0, 0.1, 0.2 and
    // 0.3 s in frames 2 to 5, so it is over in frame 5. Setting the joystick takes no frame of its
    // own, which is why F4 goes down in that frame as well.
    script.KeyTap(KeyCode::C).Wait(0.25f).SetJoystick({0, 1}).KeyTap(KeyCode::F4).SetJoystick({0, 0});
    std::vector<std::string> log;
    for (int frame = 0; frame < 8; ++frame) {
        script.Advance(input, 0.1f);
        input.BeginFrame(0.1f);
        std::string line;
        if (input.GetKeyDown(KeyCode::C)) line += "C down ";
        if (input.GetKeyUp(KeyCode::C)) line += "C up ";
        if (input.GetKeyDown(KeyCode::F4)) line += "F4 down ";
        if (input.GetKeyUp(KeyCode::F4)) line += "F4 up ";
        line += "joy " + std::to_string(static_cast<int>(input.Joystick().y));
        log.push_back(line);
    }
    // The wait starts in the frame after C's release and is over in the first frame 0.25 s after that; the
    // joystick is set in that same frame, the last one only once F4's release frame has passed.
    EXPECT_EQ(log, (std::vector<std::string>{"C down joy 0", "C up joy 0", "joy 0", "joy 0", "joy 0",
                                             "F4 down joy 1", "F4 up joy 1", "joy 0"}));
    EXPECT_TRUE(script.Idle());
}

TEST(ScriptedInput, MouseDragUsesTheGivenButtonAndNoTouch) {
    Input input;
    ScriptedInput script;
    // Frame 0 presses at the start, frames 1 and 2 move 10 pixels each, frame 3 releases and frame
    // 4 scrolls.
    script.MouseDrag(1, {0, 0}, {20, 0}, 0.2f).Scroll({0, 2});
    std::vector<float> mouseX;
    for (int frame = 0; frame < 5; ++frame) {
        script.Advance(input, 0.1f);
        input.BeginFrame(0.1f);
        EXPECT_EQ(input.TouchCount(), 0);
        EXPECT_FALSE(input.GetMouseButton(0));
        EXPECT_EQ(input.GetMouseButton(1), frame < 3) << frame;
        if (frame == 3) {
            EXPECT_TRUE(input.GetMouseButtonUp(1));
        }
        mouseX.push_back(input.GetAxis("Mouse X"));
        if (frame == 4) {
            EXPECT_FLOAT_EQ(input.MouseScrollDelta().y, 2);
        }
    }
    // Ten pixels of movement read as 1 on the axis. The press frame and the release frame show no
    // movement.
    EXPECT_EQ(mouseX, (std::vector<float>{0, 1, 1, 0, 0}));
}

TEST(ScriptedInput, GyroAndWaitFramesApplyInOrder) {
    Input input;
    ScriptedInput script;
    script.WaitFrames(2).SetGyro({0, 1, 0, 0});
    std::vector<float> ys;
    for (int frame = 0; frame < 4; ++frame) {
        script.Advance(input, 0.1f);
        input.BeginFrame(0.1f);
        ys.push_back(input.Gyro().attitude.y);
    }
    // Two waited frames show 0, the third applies the attitude, and the fourth still shows it
    // because an attitude stays until it is replaced.
    EXPECT_EQ(ys, (std::vector<float>{0, 0, 1, 1}));
}

TEST(ScriptedInput, ClearDropsPendingSteps) {
    Input input;
    ScriptedInput script;
    script.KeyTap(KeyCode::A);
    EXPECT_FALSE(script.Idle());
    // Cleared before the first Advance, so the key press is still only a step in the script and
    // has not reached the input.
    script.Clear();
    EXPECT_TRUE(script.Idle());
    script.Advance(input, 0.1f);
    input.BeginFrame(0.1f);
    EXPECT_FALSE(input.GetKey(KeyCode::A));
}

}  // namespace
}  // namespace engine
