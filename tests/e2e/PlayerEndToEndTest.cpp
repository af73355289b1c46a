// Runs the built companion-player headless with a stdin script and reads its event stream (stdout) and its
// log (stderr).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/PlayerProcess.h"
#include "engine/data/Json.h"
#include "engine/render/RenderImage.h"
#include "support/LoopbackHttpServer.h"
#include "support/MisbehavingPeer.h"

namespace {

namespace fs = std::filesystem;

// What one player process left behind. Tests compare Events() with the expected host traffic and
// use ErrCount() to ask how often a log fragment was written, so a message logged twice fails as
// surely as one not logged.
struct PlayerRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    // The event texts, in order, from the {"event": ...} lines.
    std::vector<std::string> Events() const {
        // {"event":"Here is the Message"} becomes the entry Here is the Message. Anything else on
        // stdout becomes a marker entry, so a test that compares the whole list fails on stray
        // output and shows the line.
        std::vector<std::string> events;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const auto parsed = engine::data::ParseJson(line);
            if (parsed.ok() && parsed.value->is_object() && parsed.value->contains("event"))
                events.push_back((*parsed.value)["event"].get<std::string>());
            else
                events.push_back("<not an event line: " + line + ">");
        }
        return events;
    }
    size_t ErrCount(const std::string& fragment) const {
        size_t count = 0;
        // The search resumes one character after the last match, so overlapping matches count
        // separately: "aa" is found twice in "aaa".
        for (size_t at = err.find(fragment); at != std::string::npos; at = err.find(fragment, at + 1))
            ++count;
        return count;
    }
};

// Gives each test a folder of its own for settings, data, cache and screenshots. A test writes a
// settings file there, passes it to Run with a script of input lines, and judges the finished
// process by its exit code, events and log.
class PlayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test binaries running side by side apart, and the test name does so
        // for tests within one process. Removing the folder first clears leftovers of an earlier
        // process that had the same id.
        folder =
            fs::temp_directory_path() / ("companion-e2e-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Settings for the small host fixture: "GameManager" with the host entry and "ReactBridge" with a sender.
    fs::path FixtureSettings() {
        const fs::path settings = folder / "settings.json";
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before its path is handed to the player. Data and cache point into the test's
        // folder, which keeps runs independent of each other.
        std::ofstream(settings) << R"({"readOnlyAssetFolder": ")" << COMPANION_SOURCE_DIR
                                << R"(/tests/app/fixtures",
            "dataFolder": ")" << (folder / "data").string()
                                << R"(", "cacheFolder": ")" << (folder / "cache").string() << "\"}";
        return settings;
    }

    // Runs the player with the arguments and the text as standard input (a file, so that every line is
    // there before the first frame); bounded to 60 s.
    PlayerRun Run(const std::vector<std::string>& args, const std::string& input,
                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const e2e::PlayerProcessResult result =
            e2e::RunPlayerProcess(folder, args, input, std::chrono::seconds(60), env);
        PlayerRun run;
        run.exitCode = result.exitCode;
        run.out = result.out;
        run.err = result.err;
        return run;
    }

    fs::path folder;
};

TEST_F(PlayerEndToEnd, HostCallsFromStandardInputComeBackAsEventLines) {
    // Two directions in one run: ButtonPressed makes the module send an event to stdout, while
    // OnMessageReceived shows up in the log. The closing wait gives both calls frames to run in
    // before the input ends.
    const PlayerRun run =
        Run({"--fast", "--frames", "600", "--settings", FixtureSettings().string()},
            R"({"object":"ReactBridge","method":"ButtonPressed","text":""})"
            "\n"
            R"({"object":"ReactBridge","method":"OnMessageReceived","text":"from the host"})"
            "\n{\"wait\":0.1}\n");
    EXPECT_EQ(run.exitCode, 0);
    // Comparing the whole list also proves that nothing but this one event line was written to
    // stdout.
    EXPECT_EQ(run.Events(), std::vector<std::string>{"Here is the Message"}) << run.err;
    EXPECT_EQ(run.ErrCount("Message received from React Native app: from the host"), 1u);
}

TEST_F(PlayerEndToEnd, AnInvalidLineGetsOneErrorAndTheRestStillRuns) {
    // The two bad lines fail in different ways: the first lacks its closing brace and is no JSON,
    // the second is valid JSON with an unknown key name. Lines are numbered from 1, and the third
    // must still be delivered.
    const PlayerRun run = Run({"--fast", "--frames", "600", "--settings", FixtureSettings().string()},
                              "{\"object\":\"ReactBridge\"\n"
                              "{\"key\":\"NoSuchKey\"}\n"
                              "{\"object\":\"ReactBridge\",\"method\":\"ButtonPressed\",\"text\":\"\"}\n"
                              "{\"wait\":0.1}\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.ErrCount("Input line 1 ignored"), 1u) << run.err;
    EXPECT_EQ(run.ErrCount("Input line 2 ignored"), 1u) << run.err;
    EXPECT_EQ(run.Events(), std::vector<std::string>{"Here is the Message"});
}

TEST_F(PlayerEndToEnd, TestKeysAndWaitsAreDrivenFromStandardInput) {
    // The S key has a visible effect, the switch to the shop. The tap and the drag are checked
    // more loosely: their lines must be accepted and run without an error in the log.
    const PlayerRun run =
        Run({"--fast", "--frames", "600", "--settings", FixtureSettings().string()},
            "{\"wait\":0.5}\n{\"key\":\"S\"}\n{\"touch\":\"tap\",\"x\":540,\"y\":1200}\n"
            "{\"touch\":\"drag\",\"from\":[100,100],\"to\":[400,100],\"seconds\":0.3}\n{\"wait\":0.2}\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.ErrCount("switching to Shop"), 1u) << run.err;
    EXPECT_EQ(run.ErrCount("[error]"), 0u) << run.err;
}

TEST_F(PlayerEndToEnd, TheRunEndsWithTheInputAfterTheLastWait) {
    const auto start = std::chrono::steady_clock::now();
    // There is neither --fast nor --frames here, so the wait takes real time and the end of the
    // input is what stops the player.
    const PlayerRun run = Run({"--settings", FixtureSettings().string()}, "{\"wait\":0.3}\n");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, 0);
    // Real time: the wait is waited for (frame time runs a first frame ahead of the wall clock), and the
    // run does not go on much longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    // Far below the 60 s limit of Run, so a player that ignores the end of its input fails here.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST_F(PlayerEndToEnd, AsTheDesktopEditorNothingIsDeliveredToTheHost) {
    // ButtonPressed is the call that yields an event line in the first test. The second call
    // proves that input is still handled in this mode, so the empty stdout means that sending is
    // off and not that the script went unread.
    const PlayerRun run =
        Run({"--fast", "--frames", "60", "--platform", "editor", "--settings", FixtureSettings().string()},
            "{\"object\":\"ReactBridge\",\"method\":\"ButtonPressed\",\"text\":\"\"}\n"
            "{\"object\":\"ReactBridge\",\"method\":\"OnMessageReceived\",\"text\":\"seen\"}\n"
            "{\"wait\":0.1}\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.ErrCount("Message received from React Native app: seen"), 1u) << run.err;
    EXPECT_TRUE(run.out.empty());
}

// Needs the whole start-up (bootstrap, loaders, spawning and the companion's scene set-up); enable it once
// those are in.
TEST_F(PlayerEndToEnd, TheDefaultContentStartsAndSendsTheMainSceneEvent) {
    // The embedded content, with this test's own data and cache folders.
    const fs::path settings = folder / "default-content.json";
    std::ofstream(settings) << R"({"dataFolder": ")" << (folder / "data").string() << R"(", "cacheFolder": ")"
                            << (folder / "cache").string() << "\"}";
    // At 60 frames a second the 15 s wait is 900 frames, which fits into the limit of 1200, so the
    // frame limit does not cut the start-up short.
    const PlayerRun run =
        Run({"--fast", "--frames", "1200", "--settings", settings.string()}, "{\"wait\":15}\n");
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> events = run.Events();
    ASSERT_FALSE(events.empty()) << run.err;
    // The scene event must be the first one; later events are not restricted.
    EXPECT_EQ(events.front(),
              R"({"message_type":"navigation","data":{"event_name":"scene_loaded","source":"main"}})");
    // Events() has already undone the JSON escaping. This looks at the raw line, where the inner
    // message must be a string with escaped quotes and not a nested object.
    EXPECT_NE(
        run.out.find(
            R"({"event":"{\"message_type\":\"navigation\",\"data\":{\"event_name\":\"scene_loaded\",\"source\":\"main\"}}"})"),
        std::string::npos);
}

TEST_F(PlayerEndToEnd, LinesTheShippedModuleCannotTakeEachGetOneClearLine) {
    const fs::path settings = folder / "default-content.json";
    std::ofstream(settings) << R"({"dataFolder": ")" << (folder / "data").string() << R"(", "cacheFolder": ")"
                            << (folder / "cache").string() << "\"}";
    // Sent before the module is ready, as a host does: "GameManager" comes up with the loading scene.
    const PlayerRun run =
        Run({"--fast", "--settings", settings.string()},
            "{\"object\":\"GameManager\",\"method\":\"GetDataFromReact\",\"text\":\"{}\"}\n"
            "{\"object\":\"GameManager\",\"method\":\"NoSuchMethod\",\"text\":\"secret-text\"}\n"
            "{\"object\":\"NoSuchObject\",\"method\":\"Hello\",\"text\":\"\"}\n"
            "{\"object\":\"GameManager\",\"method\":\"GetUserDataFromReact\","
            "\"text\":\"{\\\"message_type\\\":\\\"user_data\\\",\\\"user\\\":\\\"road-token\\\"}\"}\n"
            "{\"wait\":5}\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        run.ErrCount("Host message for 'GameManager.GetDataFromReact' waits: no object of that name yet."),
        1u)
        << run.err;
    EXPECT_EQ(run.ErrCount("Data is missing."), 1u);  // delivered once "GameManager" exists
    EXPECT_EQ(run.ErrCount("Host message for 'GameManager.NoSuchMethod' dropped: 'GameManager' has no method "
                           "of that name."),
              1u);
    // An unknown object gets two lines, one when the message starts to wait and one when it is
    // dropped, because the object might still have come up.
    EXPECT_EQ(run.ErrCount("Host message for 'NoSuchObject.Hello' waits: no object of that name yet."), 1u);
    EXPECT_EQ(run.ErrCount("Host message for 'NoSuchObject.Hello' dropped: no object of that name appeared."),
              1u);
    EXPECT_EQ(run.ErrCount("User data ignored: \"user\" is not an object"), 1u);
    // The log names the object and the method but must not repeat what the host sent, since user
    // data can hold a token.
    EXPECT_EQ(run.ErrCount("secret-text"), 0u);
    EXPECT_EQ(run.ErrCount("road-token"), 0u);
}

TEST_F(PlayerEndToEnd, FastWaitsHoldForTheNetworkUpToTheirCap) {
    // A costume service that takes 0.4 s of real time over each answer: 24 frames of a real-time run, and
    // a fraction of one millisecond of a fast run's 0.5 s wait.
    testing_support::LoopbackHttpServer slow([](httplib::Server& server) {
        server.Get("/api/bexo-ingame/equipped-item", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            res.set_content(R"({"success":false,"message":"slow"})", "application/json");
        });
    });
    // Gives no answer within the cap, so the cap is what has to end the wait.
    testing_support::MisbehavingPeer silent(testing_support::MisbehavingPeer::Mode::Silent);
    // Both cases run the same script: the user data starts the costume request, and the wait is
    // what must hold until the reply or the cap.
    const std::string script =
        "{\"object\":\"GameManager\",\"method\":\"GetUserDataFromReact\","
        "\"text\":\"{\\\"message_type\\\":\\\"user_data\\\",\\\"user\\\":{\\\"user_token\\\":\\\"t\\\"}}\"}\n"
        "{\"wait\":0.5}\n";
    struct Case {
        std::string name, serviceUrl;
        std::vector<std::string> flags;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"slow service", slow.BaseUrl(), {}, true},
        {"silent service, capped", silent.BaseUrl(), {"--network-wait-cap", "0.5"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path settings = folder / "service.json";
        // Opening the stream truncates the file, so the second case replaces the first one's
        // settings with its own service address.
        std::ofstream(settings) << R"({"dataFolder": ")" << (folder / "data").string()
                                << R"(", "cacheFolder": ")" << (folder / "cache").string()
                                << R"(", "costumeServiceBaseUrl": ")" << c.serviceUrl << "\"}";
        std::vector<std::string> args{"--fast", "--settings", settings.string()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const auto start = std::chrono::steady_clock::now();
        const PlayerRun run = Run(args, script);
        EXPECT_EQ(run.exitCode, 0);
        // Covers start-up, the wait and shutdown. A wait held far beyond its cap fails here before
        // the 60 s limit of Run.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (c.answered) {
            // At least one, so the service may be asked more than once in a run.
            EXPECT_GE(run.ErrCount("Server reported failure: slow"), 1u) << run.err;
            EXPECT_EQ(run.ErrCount("A scripted wait ended after"), 0u) << run.err;
        } else {
            // The fragment stops where the log line goes on with details that may vary; 0.5 is the
            // cap passed in this case's flags.
            EXPECT_EQ(run.ErrCount("A scripted wait ended after 0.5 s of real time with "), 1u) << run.err;
        }
    }
}

// The shipped room through the player: the AR scene's shadow distance shown, the non-AR scene following the
// orientation lines (upside down is not allowed there), and a room file that cannot be read.
TEST_F(PlayerEndToEnd, TheShippedRoomReachesTheCameraScenesAndOrientationLinesTurnTheScreen) {
    const fs::path settings = folder / "default-content.json";
    std::ofstream(settings) << R"({"dataFolder": ")" << (folder / "data").string() << R"(", "cacheFolder": ")"
                            << (folder / "cache").string() << "\"}";
    const std::string room = std::string(COMPANION_BINARY_DIR) + "/content/app/ar/room.json";
    // The first wait covers the start-up. The waits after it let a scene switch or a turn take
    // effect before the next line acts on it.
    const std::string input =
        "{\"wait\":5}\n"
        R"({"object":"ARSwitcher","method":"SwitchToARScene","text":""})"
        "\n"
        "{\"wait\":1}\n"
        R"({"object":"SceneSwitcher","method":"UpShadowDistance","text":""})"
        "\n"
        "{\"wait\":1}\n"
        R"({"object":"SceneSwitcher","method":"SwitchToNonARScene","text":""})"
        "\n"
        "{\"wait\":1}\n"
        R"({"orientation":"landscape-left"})"
        "\n"
        "{\"wait\":0.5}\n"
        R"({"orientation":"portrait-upside-down"})"
        "\n"
        "{\"wait\":0.5}\n"
        R"({"orientation":"portrait"})"
        "\n"
        "{\"wait\":0.5}\n";
    const PlayerRun run = Run({"--fast", "--settings", settings.string(), "--ar-room", room}, input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.ErrCount("AR room not loaded"), 0u);
    EXPECT_EQ(run.ErrCount("[ui] ShadowText: 1"), 1u) << run.err;  // the AR scene's distance, stepped by 0
    // The expected order is portrait on entering the scene, landscape after the first turn, and
    // portrait again at the end. The upside-down line in between must add nothing, which is why
    // two portrait lines and one landscape line are counted below.
    const size_t portrait = run.err.find("Device is in portrait mode.");
    const size_t landscape = run.err.find("Device is in landscape mode.");
    ASSERT_NE(portrait, std::string::npos) << run.err;
    // Checked before the comparison, because npos is the largest value and a landscape line that
    // is absent would pass as coming later.
    ASSERT_NE(landscape, std::string::npos);
    EXPECT_LT(portrait, landscape);
    EXPECT_EQ(run.ErrCount("Device is in landscape mode."), 1u);
    EXPECT_EQ(run.ErrCount("Device is in portrait mode."), 2u);
    // rfind gives the last portrait line, which must follow the landscape one: the screen turned
    // back.
    EXPECT_GT(run.err.rfind("Device is in portrait mode."), landscape);

    const fs::path broken = folder / "room.json";
    // Valid JSON, but the plane has no "updates" list. The error has to name the file, the plane's
    // index and the field, and the player still has to end normally, with AR off.
    std::ofstream(broken) << R"({"planes": [{"id": "floor"}]})";
    const PlayerRun bad =
        Run({"--fast", "--frames", "5", "--settings", settings.string(), "--ar-room", broken.string()}, "");
    EXPECT_EQ(bad.exitCode, 0);
    EXPECT_EQ(bad.ErrCount(
                  "AR room not loaded, AR is off: room.json: planes[0] needs a non-empty list \"updates\""),
              1u)
        << bad.err;
}

// A screenshot line draws the shipped lobby into a PNG of the screen's size; where EGL offers no display
// (no vendor library: the case of a bare CI machine) rendering is off with one line, the screenshot is
// refused with its own line, and the run goes on as before.
TEST_F(PlayerEndToEnd, ScreenshotLinesDrawThePictureOrSayOnceThatRenderingIsOff) {
    const fs::path settings = folder / "default-content.json";
    std::ofstream(settings) << R"({"dataFolder": ")" << (folder / "data").string() << R"(", "cacheFolder": ")"
                            << (folder / "cache").string() << "\"}";
    // The names are relative and land in the folder given by --screenshot-dir. Two screenshots in
    // one run show that the notice about rendering comes once, while the refusal comes for each
    // picture.
    const std::string input =
        "{\"wait\":6}\n{\"screenshot\":\"lobby.png\"}\n{\"screenshot\":\"again.png\"}\n";
    const std::vector<std::string> args{"--fast", "--settings", settings.string(), "--screenshot-dir",
                                        folder.string()};

    // Pointing the EGL loader at a vendor file that doesn't exist leaves it without a driver, so
    // the case without a display is tested on machines that have one too. This run comes first
    // because both write to the same folder, and lobby.png must not exist yet when that is
    // checked.
    const PlayerRun off =
        Run(args, input, {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json"}});
    EXPECT_EQ(off.exitCode, 0);
    EXPECT_EQ(off.ErrCount("Rendering is off"), 1u) << off.err;
    EXPECT_EQ(off.ErrCount("not written: rendering is off"), 2u);
    EXPECT_FALSE(fs::exists(folder / "lobby.png"));
    // The scene event shows that the module started as usual without a renderer.
    ASSERT_FALSE(off.Events().empty()) << off.err;
    EXPECT_NE(off.Events().front().find("scene_loaded"), std::string::npos);

    const PlayerRun on = Run(args, input);
    EXPECT_EQ(on.exitCode, 0);
    // The skip comes this late so that the run without rendering has been checked even on a
    // machine with no display.
    if (on.ErrCount("Rendering is off") > 0) GTEST_SKIP() << "no EGL display on this machine";
    EXPECT_EQ(on.ErrCount("Screenshot written to"), 2u) << on.err;
    std::string error;
    const auto picture = engine::RenderImage::ReadPng((folder / "lobby.png").string(), error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 1080);
    EXPECT_EQ(picture->height, 1920);
}

}  // namespace
