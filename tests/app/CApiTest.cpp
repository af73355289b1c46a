// The C API as a host uses it: a module created from settings, host calls queued (also from another
// thread), frames ticked, events and log lines received through the callbacks.
#include "app/capi/companion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "module/bridge/AnalyticMessage.h"
#include "module/bridge/EventLog.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the companion's scene set-up, which sends the "scene_loaded" event when it starts.
class SceneLoadedProbe : public engine::Component {
    ENGINE_COMPONENT(SceneLoadedProbe, engine::Component)

public:
    // Makes the field settable by name from the "fields" object of the scene file.
    static void Describe(engine::TypeBuilder<SceneLoadedProbe>& t) {
        t.Field("fittingRoom", &SceneLoadedProbe::fittingRoom);
    }
    bool fittingRoom = false;

    // The two helpers write the same kind of event differently: the tests expect the fitting-room
    // one indented and the main one on a single line.
    void Start() override {
        if (fittingRoom) {
            AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend("navigation", "scene_loaded",
                                                                          "fitting_room");
        } else {
            EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
        }
    }
};

}  // namespace

ENGINE_REGISTER_COMPONENT(SceneLoadedProbe)

namespace {

// Compared as text, not as parsed JSON, so spacing and the order of the keys count.
constexpr const char* kMainEvent =
    R"({"message_type":"navigation","data":{"event_name":"scene_loaded","source":"main"}})";

// Collects what the callbacks deliver. Writers and readers take the mutex, and the accessors
// return copies, so a test can walk through a result without holding the lock.
struct Received {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::pair<int, std::string>> logLines;

    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::vector<std::pair<int, std::string>> Log() {
        std::lock_guard lock(mutex);
        return logLines;
    }
    // Matches the level and the whole text; a line that merely contains the text does not count.
    bool Logged(int level, const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& [l, t] : logLines) {
            if (l == level && t == text) return true;
        }
        return false;
    }
};

// The text is copied into a string, so nothing here depends on how long the module keeps its
// pointer valid. `user` is the fixture's Received, as passed in Create.
void OnEvent(const char* text, void* user) {
    auto* received = static_cast<Received*>(user);
    std::lock_guard lock(received->mutex);
    received->events.emplace_back(text);
}

void OnLog(int level, const char* text, void* user) {
    auto* received = static_cast<Received*>(user);
    std::lock_guard lock(received->mutex);
    received->logLines.emplace_back(level, text);
}

// Gives each test its own folder and, once Create is called, its own module. `received` is a
// member and so outlives the module, which TearDown destroys first.
class CApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // folders.
        folder =
            fs::temp_directory_path() / ("companion-capi-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so leftovers of an earlier run could be in the way.
        fs::remove_all(folder);
        fs::create_directories(folder / "app" / "scenes");
    }
    void TearDown() override {
        // Still null in a test that never called Create; the destroy call accepts that, as
        // BadArgumentsAreRefusedWithoutFailing checks. The module goes before the folder it was
        // given.
        companion_destroy(module);
        fs::remove_all(folder);
    }

    // The first scene: "GameManager" with the host entry, a sender the host can call, and the probe.
    void WriteFirstScene(bool fittingRoom) {
        // The stream is a temporary, so the file is closed and complete when this statement ends,
        // before Create makes the module.
        std::ofstream(folder / "app" / "scenes" / "BootstrapScene.json")
            << R"json({"scene": "BootstrapScene", "objects": [
                 {"name": "GameManager", "components": [{"type": "InfoFromReact"}]},
                 {"name": "ReactBridge", "components": [{"type": "SendReactMSg"}]},
                 {"name": "BEXO_v4(Clone)", "components": [
                     {"type": "SceneLoadedProbe", "fields": {"fittingRoom": )json"
            << (fittingRoom ? "true" : "false") << "}}]}]}";
    }

    // The paths are pasted in without JSON escaping, so the temporary folder's path must hold no
    // quotes or backslashes.
    std::string SettingsJson() const {
        return R"({"readOnlyAssetFolder": ")" + (folder / "app").string() + R"(", "dataFolder": ")" +
               (folder / "data").string() + R"(", "cacheFolder": ")" + (folder / "cache").string() + "\"}";
    }

    // The scene file is written before the module is made, and the callbacks are set before the
    // first tick, so what the first frames send is caught. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void Create(bool fittingRoom = false) {
        WriteFirstScene(fittingRoom);
        module = companion_create(SettingsJson().c_str());
        ASSERT_NE(module, nullptr);
        companion_set_event_callback(module, OnEvent, &received);
        companion_set_log_callback(module, OnLog, &received);
    }

    // Fixed steps of 1/60 s, so the number of frames does not depend on how fast the machine is.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) companion_tick_for(module, 1.0 / 60);
    }

    fs::path folder;
    companion_t* module = nullptr;
    Received received;
};

TEST_F(CApi, MainSceneEventReachesTheHostExactlyAsSent) {
    Create();
    Frames(3);
    EXPECT_EQ(received.Events(), std::vector<std::string>{kMainEvent});
    // The event also shows up in the log, as an info line with the same text.
    EXPECT_TRUE(received.Logged(COMPANION_LOG_INFO, kMainEvent));
    EXPECT_EQ(companion_frame_count(module), 3);
}

TEST_F(CApi, FittingRoomEventArrivesIndentedWithItsKeysInOrder) {
    Create(true);
    Frames(3);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(received.Events().size(), 1u);
    const std::string event = received.Events()[0];
    EXPECT_EQ(event,
              "{\n    \"message_type\": \"navigation\",\n    \"data\": {\n        \"event_name\": "
              "\"scene_loaded\",\n"
              "        \"source\": \"fitting_room\"\n    }\n}");
}

TEST_F(CApi, HostCallsMadeBeforeTheModuleIsReadyAreDeliveredOnceItIs) {
    Create();
    // The first scene is not there yet: the call waits for "ReactBridge".
    EXPECT_EQ(companion_send(module, "ReactBridge", "ButtonPressed", ""), COMPANION_OK);
    Frames(3);
    // The order matters: the answer to the call queued before the first frame comes ahead of the
    // event the probe sends from Start.
    EXPECT_EQ(received.Events(), (std::vector<std::string>{"Here is the Message", kMainEvent}));
}

TEST_F(CApi, SendFromAnotherThreadOnlyQueuesAndKeepsTheOrder) {
    Create();
    Frames(1);
    constexpr int kMessages = 2000;
    std::atomic<bool> done{false};
    // Sends while the main thread ticks, so queueing and delivery really overlap.
    std::thread host([this, &done] {
        for (int i = 0; i < kMessages; ++i)
            companion_send(module, "ReactBridge", "OnMessageReceived", std::to_string(i).c_str());
        // Set only after the last send, so the ticking loop goes on at least until everything is
        // queued.
        done = true;
    });
    while (!done) companion_tick_for(module, 1.0 / 60);
    host.join();
    // The loop may end with messages queued after its last tick; this frame delivers them.
    Frames(1);
    std::vector<std::string> delivered;
    const std::string prefix = "Message received from React Native app: ";
    for (const auto& [level, text] : received.Log()) {
        // Other log lines may come in between, so only those with the prefix count, cut down to
        // the number that was sent.
        if (text.rfind(prefix, 0) == 0) delivered.push_back(text.substr(prefix.size()));
    }
    // Checked before the loop below indexes up to kMessages; a lost or doubled message stops the
    // test here.
    ASSERT_EQ(delivered.size(), static_cast<size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) ASSERT_EQ(delivered[i], std::to_string(i));
}

TEST_F(CApi, TheModuleLogReachesTheHostWithItsLevels) {
    Create();
    Frames(1);
    companion_send(module, "GameManager", "GetDataFromReact", "{not json");
    companion_send(module, "GameManager", "GetDataFromReact", R"({"message_type":"navigation"})");
    Frames(1);
    EXPECT_TRUE(received.Logged(COMPANION_LOG_INFO, "Data is missing."));
    int errors = 0;
    for (const auto& line : received.Log()) errors += line.first == COMPANION_LOG_ERROR;
    // Two bad messages, but only one error: text that cannot be parsed and JSON without "data" are
    // not both logged at that level.
    EXPECT_EQ(errors, 1);
}

TEST_F(CApi, ClearedCallbacksAreNotCalledAgain) {
    Create();
    // Cleared before the first frame, so the probe's event and its log line would arrive if the
    // old pointers were still used.
    companion_set_event_callback(module, nullptr, nullptr);
    companion_set_log_callback(module, nullptr, nullptr);
    Frames(3);
    EXPECT_TRUE(received.Events().empty());
    EXPECT_TRUE(received.Log().empty());
}

TEST_F(CApi, BadArgumentsAreRefusedWithoutFailing) {
    EXPECT_EQ(companion_create("{not json"), nullptr);
    // Valid JSON, but settings have to be an object.
    EXPECT_EQ(companion_create("[1, 2]"), nullptr);
    EXPECT_EQ(companion_send(nullptr, "GameManager", "GetDataFromReact", "{}"), COMPANION_INVALID_ARGUMENT);
    // These calls return nothing to compare; the test passes them by getting to the next line.
    companion_tick(nullptr);
    companion_tick_for(nullptr, 0.1);
    companion_destroy(nullptr);
    companion_set_event_callback(nullptr, OnEvent, &received);
    EXPECT_EQ(companion_frame_count(nullptr), 0);

    Create();
    EXPECT_EQ(companion_send(module, nullptr, "GetDataFromReact", "{}"), COMPANION_INVALID_ARGUMENT);
    EXPECT_EQ(companion_send(module, "GameManager", nullptr, "{}"), COMPANION_INVALID_ARGUMENT);
    // A null text is refused, whereas an empty one is a valid call, as the "ButtonPressed" test
    // shows.
    EXPECT_EQ(companion_send(module, "GameManager", "GetDataFromReact", nullptr), COMPANION_INVALID_ARGUMENT);
    // A step that is negative or zero runs no frame, so the counter stays at 0.
    companion_tick_for(module, -1);
    companion_tick_for(module, 0);
    EXPECT_EQ(companion_frame_count(module), 0);
    companion_tick(module);
    EXPECT_EQ(companion_frame_count(module), 1);
}

}  // namespace
