/*
 * Feeds script lines to a PlayerTransport and checks the host calls, input, screenshots, screen
 * turns and log lines that come out. Tests push lines and then call Frame, which applies those
 * that are due and carries scripted keys, touches and mouse moves through the shared ScriptedInput
 * into that frame's Input. Time is a plain number that Frame adds to, so waits need no sleeping.
 * The second fixture tests LineReader over a pipe; its callbacks come from another thread, so
 * results there are read under a mutex.
 */
#include "app/player/PlayerTransport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/player/LineReader.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"

namespace companion {
namespace {

// The defaulted comparison lets a test compare whole lists of calls, so an extra, missing or
// reordered call fails as well as a wrong text.
struct HostCall {
    std::string object, method, text;
    bool operator==(const HostCall&) const = default;
};

class PlayerTransportTest : public ::testing::Test {
protected:
    // One frame as the player runs it: lines at frame start, then the scripted input into the frame's input.
    void Frame(double delta = 0.1) {
        // Apply gets the clock before delta is added, so the first Frame runs at t = 0. It comes
        // before Advance so that a line pushed now already shows in this frame's input.
        transport.Apply(clock);
        script.Advance(input, static_cast<float>(delta));
        input.BeginFrame(static_cast<float>(delta));
        clock += delta;
    }

    engine::ScopedLogCapture log;
    engine::ScriptedInput script;
    engine::Input input;
    std::vector<HostCall> sent;
    // The callbacks only record. The second one uses `screenshots`, which is declared further
    // down, so it may run only once the fixture is fully built.
    PlayerTransport transport{[this](std::string o, std::string m, std::string t) {
                                  sent.push_back({std::move(o), std::move(m), std::move(t)});
                              },
                              script, [this](const std::string& name) { screenshots.push_back(name); }};
    std::vector<std::string> screenshots;
    double clock = 0;
};

TEST_F(PlayerTransportTest, HostCallLinesAreSentWithTheirExactText) {
    transport.Push(
        R"({"object":"GameManager","method":"GetDataFromReact","text":"{\"message_type\":\"navigation\",\"target\":\"shop\"}"})");
    transport.Push(R"({"text":"line\nbreak \u00e9","method":"GetUserDataFromReact","object":"GameManager"})");
    Frame();
    EXPECT_EQ(sent,
              (std::vector<HostCall>{
                  {"GameManager", "GetDataFromReact", R"({"message_type":"navigation","target":"shop"})"},
                  {"GameManager", "GetUserDataFromReact", "line\nbreak \xc3\xa9"},
              }));
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(PlayerTransportTest, KeyLinesPressAndReleaseTheKeyOverTwoFrames) {
    transport.Push(R"({"key":"S"})");
    // One key line spans frames: down in the first, up in the second, and nothing held in the
    // third, where the script is idle again.
    Frame();
    EXPECT_TRUE(input.GetKeyDown(engine::KeyCode::S));
    Frame();
    EXPECT_TRUE(input.GetKeyUp(engine::KeyCode::S));
    Frame();
    EXPECT_FALSE(input.GetKey(engine::KeyCode::S));
    EXPECT_TRUE(script.Idle());
}

TEST_F(PlayerTransportTest, TypeLinesTypeTheirTextIntoTheFrame) {
    transport.Push(R"({"type":"Great \"job\"\n"})");
    transport.Push(R"({"type":5})");
    Frame();
    EXPECT_EQ(input.InputString(), "Great \"job\"\n");
    // Lines are numbered from 1 and valid ones count too, so the bad second line is reported as 2.
    EXPECT_TRUE(log->ContainsSubstring("Input line 2 ignored"));
}

TEST_F(PlayerTransportTest, TouchLinesPlayTapsAndDrags) {
    // Both lines are pushed at once but play one after the other: the tap takes the first two
    // frames, and the drag follows.
    transport.Push(R"({"touch":"tap","x":540,"y":1200})");
    transport.Push(R"({"touch":"drag","from":[100,100],"to":[300,100],"seconds":0.2})");
    Frame();
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Began);
    EXPECT_FLOAT_EQ(input.GetTouch(0).position.x, 540);
    EXPECT_FLOAT_EQ(input.GetTouch(0).position.y, 1200);
    Frame();
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Ended);
    bool moved = false;
    // -1 means "not lifted yet"; the drag runs from x = 100 to 300, so no real position is
    // negative.
    float liftedAtX = -1;
    // At 0.1 s a frame the 0.2 s drag needs only a few frames; the limit of eight keeps a stuck
    // script from looping forever.
    for (int i = 0; i < 8 && !script.Idle(); ++i) {
        Frame();
        if (input.TouchCount() != 1) continue;
        if (input.GetTouch(0).phase == engine::TouchPhase::Moved) moved = true;
        if (input.GetTouch(0).phase == engine::TouchPhase::Ended) liftedAtX = input.GetTouch(0).position.x;
    }
    // The script may report idle before the lift has been seen here, so one more frame is allowed
    // for it.
    if (liftedAtX < 0) {
        Frame();
        if (input.TouchCount() == 1) liftedAtX = input.GetTouch(0).position.x;
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(script.Idle());
    // The finger must lift exactly at the end point, not at the last step before it.
    EXPECT_FLOAT_EQ(liftedAtX, 300);
}

TEST_F(PlayerTransportTest, MouseLinesUseTheMouseAloneAndNeedOne) {
    // No button is given, so the left one, 0, is expected.
    transport.Push(R"({"mouse":"click","x":40,"y":60})");
    transport.Push(R"({"mouse":"drag","button":1,"from":[0,0],"to":[20,0],"seconds":0.2})");
    transport.Push(R"({"mouse":"scroll","y":2})");
    Frame();
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_EQ(input.MousePosition().ToVector2(), (engine::Vector2{40, 60}));
    // Mouse lines must not show up as touches; the loop below checks the same for the drag and the
    // scroll.
    EXPECT_EQ(input.TouchCount(), 0);
    Frame();
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    // The scroll and the held button may each last only some of the frames, so the loop remembers
    // whether they were ever seen instead of naming a frame.
    bool rightHeld = false, scrolled = false;
    for (int i = 0; i < 8; ++i) {
        Frame();
        EXPECT_EQ(input.TouchCount(), 0);
        rightHeld = rightHeld || input.GetMouseButton(1);
        scrolled = scrolled || input.MouseScrollDelta().y == 2;
    }
    EXPECT_TRUE(rightHeld);
    EXPECT_TRUE(scrolled);
    EXPECT_TRUE(log->Lines().empty());

    // A phone has no mouse unless the host attaches one: the line is refused, saying so.
    transport.SetMousePresent(false);
    transport.Push(R"({"mouse":"click","x":40,"y":60})");
    // Two frames, as a click that got through would press in one and release in the next.
    Frame();
    Frame();
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_FALSE(input.GetMouseButtonUp(0));
    ASSERT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(log->ContainsSubstring("no mouse"));
}

TEST_F(PlayerTransportTest, CommentLinesAreLoggedAndChangeNothing) {
    transport.Push("# The lobby, then the shop.");
    transport.Push("   #no space");
    Frame();
    EXPECT_TRUE(sent.empty());
    // The '#' and the blanks on both sides of it are dropped, so a comment reads the same however
    // it was indented or spaced.
    EXPECT_EQ(log->Texts(),
              (std::vector<std::string>{"[script] The lobby, then the shop.", "[script] no space"}));
}

TEST_F(PlayerTransportTest, WaitDelaysTheFollowingLinesByFrameTime) {
    transport.Push(R"({"object":"A","method":"M","text":"1"})");
    transport.Push(R"({"wait":0.5})");
    transport.Push(R"({"object":"A","method":"M","text":"2"})");
    // Closed at once, so Finished depends only on the lines still held back by the wait.
    transport.Close();
    Frame();  // t = 0
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(transport.Finished(clock));
    // The wait starts at t = 0 and is due at 0.5. The frames at 0.1 to 0.4 must hold the second
    // call back, and the one at 0.5 sends it.
    for (int i = 0; i < 4; ++i) Frame();  // t = 0.1 .. 0.4
    EXPECT_EQ(sent.size(), 1u);
    Frame();  // t = 0.5
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(transport.Finished(clock));
}

TEST_F(PlayerTransportTest, AWaitWhoseTimeIsUpHoldsWhileTheNetworkIsBusyUpToTheCap) {
    // Captured by reference, so the test can start and end the network's work between frames.
    std::size_t inFlight = 1;
    transport.HoldWaitsWhile([&] { return inFlight; }, 30);
    transport.Push(R"({"wait":0.2})");
    transport.Push(R"({"object":"A","method":"M","text":"after"})");
    transport.Close();
    // Ten frames make 1.0 s of frame time against a wait of 0.2 s. The cap of 30 counts real
    // seconds, and these frames take next to none, so only the busy network holds the line back.
    for (int i = 0; i < 10; ++i) Frame();  // a second of frame time, far past the wait
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(transport.Finished(clock));
    inFlight = 0;
    Frame();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(transport.Finished(clock));
    EXPECT_TRUE(log->Lines().empty());

    // Never idle: the cap (real time) ends the wait, saying so.
    inFlight = 2;
    // With a cap of 0 the hold is over on the first frame that checks it, so the test sees the
    // timeout without waiting.
    transport.HoldWaitsWhile([&] { return inFlight; }, 0);
    // Pushed after Close, and still applied.
    transport.Push(R"({"wait":0})");
    Frame();
    EXPECT_TRUE(transport.Finished(clock));
    EXPECT_TRUE(log->Contains(
        "A scripted wait ended after 0 s of real time with 2 network operation(s) still under way"));
}

TEST_F(PlayerTransportTest, FinishedOnlyOnceTheInputIsClosedAndEverythingApplied) {
    transport.Push(R"({"wait":0})");
    // Finished needs two things: no line left to apply and a closed input. The three checks see
    // neither, only the first, and then both.
    EXPECT_FALSE(transport.Finished(clock));
    Frame();
    EXPECT_FALSE(transport.Finished(clock)) << "more lines may come";
    transport.Close();
    EXPECT_TRUE(transport.Finished(clock));
}

TEST_F(PlayerTransportTest, ScreenshotLinesNameAPlainFileInTheirTurnAfterWaits) {
    transport.Push(R"({"screenshot":"lobby_1.png"})");
    transport.Push(R"({"wait":0.25})");
    transport.Push(R"({"screenshot":"fitting-room.png"})");
    Frame();
    EXPECT_EQ(screenshots, std::vector<std::string>{"lobby_1.png"});
    // The wait from t = 0 is due at 0.25: the frames at 0.1 and 0.2 hold, and the one at 0.3 takes
    // the second screenshot.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(screenshots, (std::vector<std::string>{"lobby_1.png", "fitting-room.png"}));
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(PlayerTransportTest, AnInvalidLineGetsOneErrorAndChangesNothing) {
    // Each entry breaks one rule: it is no JSON object, lacks a key, has a value of the wrong type
    // or out of range, names something unknown, or mixes two kinds of line. A screenshot must be a
    // bare file name with something before ".png", so paths, other endings and ".png" alone are
    // refused.
    const char* invalid[] = {
        "not json at all",
        R"([1, 2])",
        R"({"object":"GameManager","method":"GetDataFromReact"})",
        R"({"object":"GameManager","method":"GetDataFromReact","text":{"message_type":"navigation"}})",
        R"({"object":"","method":"GetDataFromReact","text":"x"})",
        R"({"object":"GameManager","method":"GetDataFromReact","text":"x","key":"S"})",
        R"({"key":"Hyper"})",
        R"({"key":7})",
        R"({"touch":"tap","x":540})",
        R"({"touch":"drag","from":[1,2],"to":[3],"seconds":1})",
        R"({"touch":"drag","from":[1,2],"to":[3,4],"seconds":0})",
        R"({"touch":"pinch","x":1,"y":2})",
        R"({"mouse":"click","x":1})",
        R"({"mouse":"click","button":3,"x":1,"y":2})",
        R"({"mouse":"drag","from":[1,2],"to":[3,4]})",
        R"({"mouse":"wiggle"})",
        R"({"mouse":"click","x":1,"y":2,"touch":"tap"})",
        R"({"wait":-1})",
        R"({"wait":"soon"})",
        R"({"unknown":1})",
        R"({})",
        R"({"screenshot":"../../home/user/.bashrc.png"})",
        R"({"screenshot":"/tmp/lobby.png"})",
        R"({"screenshot":"lobby.txt"})",
        R"({"screenshot":".png"})",
        R"({"screenshot":7})",
    };
    for (const char* line : invalid) {
        // Adds the line to any failure message, since all entries share the same checks.
        SCOPED_TRACE(line);
        // Clearing the log first makes the counts below belong to this line alone.
        log->Clear();
        transport.Push(line);
        Frame();
        EXPECT_EQ(log->CountLevel(engine::LogLevel::Error), 1u);
        EXPECT_EQ(log->Lines().size(), 1u);
    }
    // Extra frames give a wrongly accepted key, tap or drag the time to show up in the checks that
    // follow.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(screenshots.empty());
    EXPECT_TRUE(script.Idle());
    EXPECT_EQ(input.TouchCount(), 0);
    EXPECT_FALSE(input.AnyKey());
}

TEST_F(PlayerTransportTest, ErrorsNameTheLineButNeverQuoteIt) {
    // Blank lines are skipped without a message but still count, which is why the broken line
    // below is number 3.
    transport.Push("");
    transport.Push("   ");
    transport.Push(R"({"object":"GameManager","method":"GetUserDataFromReact","text":"tok-31c9")");
    // The flag says that the line was too long; its text is not passed on, so the error can name
    // only the number and the limit.
    transport.Push(std::string(), true);
    transport.Push(R"({"object":"A","method":"M","text":"still applied"})");
    Frame();
    EXPECT_EQ(log->Texts().size(), 2u);
    EXPECT_TRUE(log->ContainsSubstring("Input line 3 ignored: not JSON"));
    EXPECT_TRUE(log->Contains("Input line 4 ignored: longer than 1048576 bytes"));
    // A line's text may hold user data such as a token, so the error must not repeat any of it in
    // the log.
    EXPECT_FALSE(log->ContainsSubstring("tok-31c9"));
    EXPECT_EQ(sent, (std::vector<HostCall>{{"A", "M", "still applied"}}));
}

TEST_F(PlayerTransportTest, EventLinesAreOneLineEachAndGiveTheExactTextBack) {
    const std::string texts[] = {
        R"({"message_type":"navigation","data":{"event_name":"scene_loaded","source":"main"}})",
        "{\n    \"message_type\": \"navigation\",\n    \"data\": {\n        \"source\": \"fitting_room\"\n   "
        " }\n}",
        "Here is the Message",
        "tab\tquote\" backslash\\ control\x01",
    };
    for (const std::string& text : texts) {
        const std::string line = PlayerTransport::EventLine(text);
        // The host reads one event per line, so line breaks inside the text have to be escaped.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto parsed = engine::data::ParseJson(line);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.value->size(), 1u);
        // Parsing gives back the original text, with tabs, quotes, backslashes and control
        // characters intact.
        EXPECT_EQ((*parsed.value)["event"].get<std::string>(), text);
    }
    EXPECT_EQ(
        PlayerTransport::EventLine(texts[0]),
        R"({"event":"{\"message_type\":\"navigation\",\"data\":{\"event_name\":\"scene_loaded\",\"source\":\"main\"}}"})");
    // Text that is not UTF-8 still makes a valid line.
    EXPECT_TRUE(engine::data::ParseJson(PlayerTransport::EventLine("bad \xff byte")).ok());
}

// ---------------------------------------------------------------------------------------------------------

class LineReaderTest : public ::testing::Test {
protected:
    // Each test gets a new pipe: the reader takes fds[0], and the test plays the sender on fds[1].
    void SetUp() override { ASSERT_EQ(::pipe(fds), 0); }
    void TearDown() override {
        // CloseWriter leaves -1 behind, so the writing end is not closed twice. The test's reader
        // is a local and gone by now, so its end can be closed as well.
        if (fds[1] >= 0) ::close(fds[1]);
        ::close(fds[0]);
    }
    void Write(const std::string& text) {
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), (ssize_t)text.size());
    }
    // Closing the writing end is what the reader sees as the end of its input.
    void CloseWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }

    int fds[2] = {-1, -1};
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> lines;
    bool ended = false;
};

TEST_F(LineReaderTest, SplitsLinesAndDeliversTheLastOneAtTheEnd) {
    LineReader reader(
        fds[0], 8,
        [this](std::string line, bool tooLong) {
            // Both callbacks run on the reader's thread while the test reads the same fields.
            std::lock_guard lock(mutex);
            lines.emplace_back(std::move(line), tooLong);
        },
        [this] {
            std::lock_guard lock(mutex);
            ended = true;
        });
    Write("one\ntwo\r\n");
    // With the limit of 8 bytes the 19-character line is reported as too long with an empty text,
    // and reading goes on with the next one. "three" has no line break and is delivered because
    // the input ends.
    Write("far too long a line\nthree");
    CloseWriter();
    // Drained does not yet mean that the end callback has run, so the loop below waits for
    // `ended`, for up to five seconds.
    ASSERT_TRUE(reader.WaitUntilDrained(std::chrono::seconds(5)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (ended) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the reader needs the lock too
    }
    std::lock_guard lock(mutex);
    EXPECT_TRUE(ended);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{
                         {"one", false}, {"two", false}, {"", true}, {"three", false}}));
}

TEST_F(LineReaderTest, StopsPromptlyWhileTheInputStaysOpen) {
    LineReader reader(
        fds[0], 1024, [](std::string, bool) {}, [this] { ended = true; });
    // Nothing was written, so there is nothing to drain, although the pipe is still open.
    EXPECT_TRUE(reader.WaitUntilDrained(std::chrono::seconds(5)));
    const auto start = std::chrono::steady_clock::now();
    // The writing end stays open, so no data and no end of input will wake the reader; Stop has to
    // do it by itself.
    reader.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(ended) << "stopping is not the end of the input";
}

TEST_F(PlayerTransportTest, OrientationLinesTurnTheDeviceAndTheScreenSizeFollows) {
    engine::World world;  // the screen the lines turn
    // Forbids one position, so that the third row can show a turn the screen does not follow.
    engine::Screen::Autorotate().portraitUpsideDown = false;
    using O = engine::ScreenOrientation;
    // `shown` is the orientation after the line, not the one it asks for. The rows build on each
    // other: a refused or invalid line leaves what the row before it set.
    const struct {
        const char* line;
        O shown;
        int width, height;
    } rows[] = {
        {R"({"orientation":"landscape-left"})", O::LandscapeLeft, 1920, 1080},
        {R"({"orientation":"landscape-right"})", O::LandscapeRight, 1920, 1080},
        {R"({"orientation":"portrait-upside-down"})", O::LandscapeRight, 1920, 1080},  // not allowed
        {R"({"orientation":"portrait"})", O::Portrait, 1080, 1920},
        {R"({"orientation":"sideways"})", O::Portrait, 1080, 1920},
    };
    for (const auto& row : rows) {
        transport.Push(row.line);
        Frame();
        EXPECT_EQ(engine::Screen::Orientation(), row.shown) << row.line;
        EXPECT_EQ(engine::Screen::Width(), row.width) << row.line;
        EXPECT_EQ(engine::Screen::Height(), row.height) << row.line;
    }
    EXPECT_TRUE(
        log->Contains("Input line 5 ignored: \"orientation\" must be portrait, landscape-left, "
                      "landscape-right or portrait-upside-down"));

    engine::Screen::SetOrientation(O::Portrait);  // a scene that fixes the screen
    transport.Push(R"({"orientation":"landscape-left"})");
    Frame();
    // With the orientation fixed, turning the device changes neither the orientation nor the width
    // of 1080.
    EXPECT_EQ(engine::Screen::Orientation(), O::Portrait);
    EXPECT_EQ(engine::Screen::Width(), 1080);
}

}  // namespace
}  // namespace companion
