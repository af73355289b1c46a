/*
 * Feeds hand-made key, mouse, touch, joystick and gyro events into an Input and checks what the
 * following frames report. Fed events wait in a queue until BeginFrame applies them, so the tests
 * feed first, begin a frame, then read. When one key, button or touch changes twice between
 * frames, the second change is held back to a later frame, and the expected tables spell out that
 * spread frame by frame. The last tests cover which Input is current inside and outside a World,
 * and the lookup of key codes by name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60;

// The expected tables fill this by position, so the order held, down, up must not change.
struct KeyFrame {
    bool held, down, up;
};

// Begins each frame before reading it, so element 0 already shows the events fed before the call.
// Frames advance on the same Input, so a second call carries on where the first stopped. It
// watches the S key alone.
std::vector<KeyFrame> KeyFrames(Input& input, int frames) {
    std::vector<KeyFrame> seen;
    for (int i = 0; i < frames; ++i) {
        input.BeginFrame(kFrame);
        seen.push_back({input.GetKey(KeyCode::S), input.GetKeyDown(KeyCode::S), input.GetKeyUp(KeyCode::S)});
    }
    return seen;
}

// The same sampling for mouse button 1, the one button the click test presses and releases.
std::vector<KeyFrame> ButtonFrames(Input& input, int frames) {
    std::vector<KeyFrame> seen;
    for (int i = 0; i < frames; ++i) {
        input.BeginFrame(kFrame);
        seen.push_back({input.GetMouseButton(1), input.GetMouseButtonDown(1), input.GetMouseButtonUp(1)});
    }
    return seen;
}

void ExpectFrames(const std::vector<KeyFrame>& seen, const std::vector<KeyFrame>& expected) {
    // A failed ASSERT leaves this helper only, not the test that called it. It has to come first,
    // because the loop indexes both vectors by the size of one.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].held, expected[i].held) << "frame " << i;
        EXPECT_EQ(seen[i].down, expected[i].down) << "frame " << i;
        EXPECT_EQ(seen[i].up, expected[i].up) << "frame " << i;
    }
}

TEST(Input, KeyDownAndUpLastExactlyOneFrame) {
    Input input;
    input.PressKey(KeyCode::S);
    auto seen = KeyFrames(input, 3);
    // The release is fed after frame 2 has been read, so it shows in frame 3, the first frame of
    // the second batch.
    input.ReleaseKey(KeyCode::S);
    auto after = KeyFrames(input, 2);
    seen.insert(seen.end(), after.begin(), after.end());
    ExpectFrames(seen, {{true, true, false},
                        {true, false, false},
                        {true, false, false},
                        {false, false, true},
                        {false, false, false}});
}

// Events fed between two frames, and the held / down / up flags of the frames that follow.
struct QueuedCase {
    const char* name;
    // Called once on a fresh Input before its first frame.
    std::function<void(Input&)> feed;
    // Its length also sets how many frames the test plays, so a trailing idle row is what proves
    // that nothing more follows.
    std::vector<KeyFrame> keyFrames;
};

// A frame takes at most one transition of a key. Two taps are four transitions, so they fill four
// frames: down, up, down, up. Merging them into one frame would hide the taps from code that polls
// once per frame.
TEST(Input, TransitionsFedForOneFrameAreSpreadSoNoneIsLost) {
    const std::vector<QueuedCase> cases = {
        {"press and release",
         [](Input& in) {
             in.PressKey(KeyCode::S);
             in.ReleaseKey(KeyCode::S);
         },
         {{true, true, false}, {false, false, true}, {false, false, false}}},
        {"two taps",
         [](Input& in) {
             for (int i = 0; i < 2; ++i) {
                 in.PressKey(KeyCode::S);
                 in.ReleaseKey(KeyCode::S);
             }
         },
         {{true, true, false}, {false, false, true}, {true, true, false}, {false, false, true}}},
        {"repeated press while held",
         [](Input& in) {
             in.PressKey(KeyCode::S);
             // The key is already held by now, so this press gives no second down flag and frame 1
             // shows plain holding.
             in.PressKey(KeyCode::S);
         },
         {{true, true, false}, {true, false, false}}},
        {"release of a key never pressed",
         [](Input& in) { in.ReleaseKey(KeyCode::S); },
         {{false, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        c.feed(input);
        // A new Input for each case keeps held keys and queued events from leaking into the next
        // one.
        ExpectFrames(KeyFrames(input, static_cast<int>(c.keyFrames.size())), c.keyFrames);
    }
}

TEST(Input, MouseClickWithinOneFrameGivesDownThenUp) {
    Input input;
    input.PressMouseButton(1);
    input.ReleaseMouseButton(1);
    input.PressMouseButton(7);  // no such button: ignored
    ExpectFrames(ButtonFrames(input, 3), {{true, true, false}, {false, false, true}, {false, false, false}});
    // Reading a button number that does not exist gives false, just as pressing it had no effect.
    EXPECT_FALSE(input.GetMouseButton(7));
}

TEST(Input, DeferredEventsKeepTheirOrderWithLaterOnes) {
    Input input;
    input.PressKey(KeyCode::S);
    input.ReleaseKey(KeyCode::S);
    input.SetMousePosition({10, 0});  // behind the deferred release: must not jump ahead of it
    // This frame applies the press and stops at the release, so the position queued behind the
    // release is not applied yet and x is still 0.
    input.BeginFrame(kFrame);
    EXPECT_EQ(input.MousePosition().x, 0);
    input.SetMousePosition({30, 0});
    // The release, then x = 10, then x = 30 are applied in this one frame. Position changes do not
    // need a frame each, so the last one wins.
    input.BeginFrame(kFrame);
    EXPECT_TRUE(input.GetKeyUp(KeyCode::S));
    EXPECT_EQ(input.MousePosition().x, 30);
}

// What the single touch should show in one frame; delta is measured from the position of the frame
// before.
struct TouchFrame {
    TouchPhase phase;
    Vector2 position;
    Vector2 delta;
};

TEST(Input, TouchGoesThroughItsPhasesAndDisappearsAfterEnding) {
    Input input;
    // One feed per frame, run just before that frame begins. Entry i pairs with expected[i], so
    // the two lists must stay the same length.
    std::vector<std::function<void()>> feeds = {
        [&] {
            input.TouchBegin(3, {100, 200});
        },
        [] {},
        [&] {
            input.TouchMove(3, {110, 195});
        },
        [&] {
            input.TouchMove(3, {115, 195});
            // Both moves fall into one frame: the touch shows the last position, and the delta
            // spans them both, (120, 190) - (110, 195) = (10, -5).
            input.TouchMove(3, {120, 190});
        },
        [&] {
            input.TouchMove(3, {120, 190});
        },  // no movement: stays still
        [&] {
            // The lifting position counts as movement too: 125 - 120 gives a delta of 5 in the
            // Ended frame.
            input.TouchEnd(3, {125, 190});
        },
    };
    const std::vector<TouchFrame> expected = {
        {TouchPhase::Began, {100, 200}, {0, 0}},      {TouchPhase::Stationary, {100, 200}, {0, 0}},
        {TouchPhase::Moved, {110, 195}, {10, -5}},    {TouchPhase::Moved, {120, 190}, {10, -5}},
        {TouchPhase::Stationary, {120, 190}, {0, 0}}, {TouchPhase::Ended, {125, 190}, {5, 0}},
    };
    for (size_t i = 0; i < feeds.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        feeds[i]();
        input.BeginFrame(kFrame);
        // Stops the test here if the touch is missing, since the reads below need index 0 to
        // exist.
        ASSERT_EQ(input.TouchCount(), 1);
        const Touch touch = input.GetTouch(0);
        EXPECT_EQ(touch.fingerId, 3);
        EXPECT_EQ(touch.phase, expected[i].phase);
        EXPECT_EQ(touch.position, expected[i].position);
        EXPECT_EQ(touch.deltaPosition, expected[i].delta);
    }
    // An ended touch is reported for one frame, then dropped without any further event.
    input.BeginFrame(kFrame);
    EXPECT_EQ(input.TouchCount(), 0);
}

// The still frame is included in the next change: 0.1 s without movement plus the 0.1 s frame that
// brings the move gives 0.2. A move in the very next frame gives 0.1.
TEST(Input, TouchDeltaTimeCountsFromItsLastChange) {
    Input input;
    input.TouchBegin(0, {0, 0});
    input.BeginFrame(0.1f);
    EXPECT_FLOAT_EQ(input.GetTouch(0).deltaTime, 0);
    input.BeginFrame(0.1f);
    input.TouchMove(0, {5, 0});
    input.BeginFrame(0.1f);
    EXPECT_FLOAT_EQ(input.GetTouch(0).deltaTime, 0.2f);
    input.TouchMove(0, {9, 0});
    input.BeginFrame(0.1f);
    EXPECT_FLOAT_EQ(input.GetTouch(0).deltaTime, 0.1f);
}

TEST(Input, TouchBeganAndLiftedBeforeAFrameIsSeenBeganThenEnded) {
    Input input;
    input.TouchBegin(0, {50, 50});
    // A move before the first frame is folded into the start: the touch appears at (52, 50), still
    // as Began rather than Moved.
    input.TouchMove(0, {52, 50});
    input.TouchEnd(0, {52, 50});
    input.TouchBegin(0, {52, 50});  // down again at once: a second touch after the first is gone
    input.BeginFrame(kFrame);
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(0).position, (Vector2{52, 50}));
    input.BeginFrame(kFrame);
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    input.BeginFrame(kFrame);
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    // The second landing is close and quick enough to count as a double tap, though it uses the
    // same finger id as the first.
    EXPECT_EQ(input.GetTouch(0).tapCount, 2);
}

// Both limits have to hold for the count to grow: a gap of 0.2 s passes and 0.8 s does not; about
// 14 pixels passes and about 200 does not. Otherwise the count starts again at 1.
TEST(Input, TapCountGrowsOnlyForQuickNearbyTaps) {
    struct Case {
        const char* name;
        float gapSeconds;
        Vector2 second;
        int tapCount;
    };
    const std::vector<Case> cases = {
        {"quick and near", 0.2f, {10, 10}, 2},
        {"too late", 0.8f, {10, 10}, 1},
        {"too far", 0.2f, {200, 10}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        input.TouchBegin(0, {0, 0});
        input.TouchEnd(0, {0, 0});
        input.BeginFrame(kFrame);
        // The first frame shows Began and this one Ended, so the first tap is over before the
        // second touch is fed.
        input.BeginFrame(kFrame);
        // A different finger id on purpose: taps are joined by time and place, not by finger.
        input.TouchBegin(1, c.second);
        // The gap is made by the length of the frame that delivers the second touch.
        input.BeginFrame(c.gapSeconds);
        ASSERT_EQ(input.TouchCount(), 1);
        EXPECT_EQ(input.GetTouch(0).tapCount, c.tapCount);
    }
}

TEST(Input, SecondFingerIsIgnoredWithoutMultiTouch) {
    for (const bool multi : {true, false}) {
        SCOPED_TRACE(multi ? "multi-touch" : "single touch");
        Input input;
        input.SetMultiTouchEnabled(multi);
        input.TouchBegin(0, {0, 0});
        input.TouchBegin(1, {100, 0});
        input.BeginFrame(kFrame);
        // With multi-touch off, finger 1 was not accepted, so its move must not create a touch or
        // disturb finger 0.
        input.TouchMove(1, {120, 0});
        input.BeginFrame(kFrame);
        ASSERT_EQ(input.TouchCount(), multi ? 2 : 1);
        EXPECT_EQ(input.GetTouch(0).fingerId, 0);
        if (multi) {
            EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Moved);
        }
    }
}

TEST(Input, TouchOutOfRangeIsLoggedAndReadsAsDefault) {
    // Created before the read so that the error it logs is captured and can be counted.
    ScopedLogCapture log;
    Input input;
    const Touch touch = input.GetTouch(2);
    EXPECT_EQ(touch.position, (Vector2{0, 0}));
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 1u);
}

// Mouse axes are the frame's movement times 0.1: x goes from 100 to 130, giving 3, and y from 100
// to 40, giving -6. Wheel steps add up first, (1 + 2) * 0.1 = 0.3. Opposite keys cancel to 0.
TEST(Input, AxesReadTheFramesMouseAndKeys) {
    struct Case {
        const char* axis;
        std::function<void(Input&)> feed;
        float expected;
    };
    const std::vector<Case> cases = {
        {"Mouse X",
         [](Input& in) {
             in.SetMousePosition({130, 40});
         },
         3.0f},
        {"Mouse Y",
         [](Input& in) {
             in.SetMousePosition({130, 40});
         },
         -6.0f},
        {"Mouse ScrollWheel",
         [](Input& in) {
             in.Scroll({0, 1});
             in.Scroll({0, 2});
         },
         0.3f},
        {"Horizontal", [](Input& in) { in.PressKey(KeyCode::D); }, 1},
        {"Horizontal", [](Input& in) { in.PressKey(KeyCode::LeftArrow); }, -1},
        {"Horizontal",
         [](Input& in) {
             in.PressKey(KeyCode::A);
             in.PressKey(KeyCode::RightArrow);
         },
         0},
        {"Vertical", [](Input& in) { in.PressKey(KeyCode::W); }, 1},
        {"Vertical", [](Input& in) { in.PressKey(KeyCode::DownArrow); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        Input input;
        input.SetMousePosition({100, 100});
        // Uses up the jump to (100, 100), so the measured frame sees only the movement made by the
        // case.
        input.BeginFrame(kFrame);
        c.feed(input);
        input.BeginFrame(kFrame);
        EXPECT_FLOAT_EQ(input.GetAxis(c.axis), c.expected);
        input.BeginFrame(kFrame);  // movement and wheel are per frame; keys stay held
        // True when the name starts with "Mouse": rfind limited to position 0 is a prefix test.
        const bool perFrame = std::string(c.axis).rfind("Mouse", 0) == 0;
        EXPECT_FLOAT_EQ(input.GetAxis(c.axis), perFrame ? 0.0f : c.expected);
    }
}

TEST(Input, UnknownAxisReadsZeroAndIsLoggedOnce) {
    ScopedLogCapture log;
    Input input;
    EXPECT_EQ(input.GetAxis("Jump"), 0);
    // The repeated read still gives 0 but adds no log entry, so polling a wrong name every frame
    // does not flood the log.
    EXPECT_EQ(input.GetAxis("Jump"), 0);
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 1u);
}

// Each component is treated on its own: 2.5 becomes 1, -7 becomes -1 and NaN becomes 0, while the
// other component keeps its value.
TEST(Input, JoystickIsClampedAndNonFiniteValuesReadAsZero) {
    Input input;
    input.SetJoystick({2.5f, -0.5f});
    input.BeginFrame(kFrame);
    EXPECT_EQ(input.Joystick(), (Vector2{1, -0.5f}));
    input.SetJoystick({std::numeric_limits<float>::quiet_NaN(), -7});
    input.BeginFrame(kFrame);
    EXPECT_EQ(input.Joystick(), (Vector2{0, -1}));
}

TEST(Input, GyroAttitudeAppliesAtTheNextFrame) {
    Input input;
    // A quarter turn about y. Until a frame begins, the attitude stays the identity, whose w is 1.
    input.SetGyroAttitude({0, 0.7071068f, 0, 0.7071068f});
    EXPECT_EQ(input.Gyro().attitude.w, 1);
    input.BeginFrame(kFrame);
    EXPECT_FLOAT_EQ(input.Gyro().attitude.y, 0.7071068f);
}

TEST(Input, CurrentIsTheWorldsOwnAndIdleOutsideAnyWorld) {
    Input* seen = nullptr;
    {
        World world;
        seen = &Input::Current();
        EXPECT_EQ(seen, &world.Service<Input>());
        world.Service<Input>().PressKey(KeyCode::Escape);
        world.Step(kFrame);  // the world begins its input's frame itself
        EXPECT_TRUE(Input::Current().GetKeyDown(KeyCode::Escape));
    }
    // The World has been destroyed by now, so Current() must hand out a different Input, one
    // without the Escape press made above.
    Input& idle = Input::Current();
    EXPECT_NE(&idle, seen);
    EXPECT_EQ(idle.TouchCount(), 0);
    EXPECT_FALSE(idle.GetKey(KeyCode::Escape));
}

// The first loop needs each code below kKeyCodeCount to have a name that leads back to it. The
// table then checks that case is ignored, that a digit means the Alpha key, and that the whole
// text must match: "SS" is not S.
TEST(KeyCode, NamesRoundTripAndAliasesResolve) {
    for (int i = 0; i < kKeyCodeCount; ++i) {
        const auto key = static_cast<KeyCode>(i);
        EXPECT_EQ(KeyCodeFromName(KeyCodeName(key)), key) << KeyCodeName(key);
    }
    const std::vector<std::pair<const char*, std::optional<KeyCode>>> cases = {
        {"S", KeyCode::S},          {"s", KeyCode::S},           {"F4", KeyCode::F4},
        {"f9", KeyCode::F9},        {"escape", KeyCode::Escape}, {"7", KeyCode::Alpha7},
        {"Enter", KeyCode::Return}, {"F13", std::nullopt},       {"", std::nullopt},
        {"SS", std::nullopt},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(KeyCodeFromName(name), key) << name;
}

}  // namespace
}  // namespace engine
