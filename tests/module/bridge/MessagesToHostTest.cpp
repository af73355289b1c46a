// The senders of events and test texts to the host app, and their delivery through the host bridge.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/HostBridge.h"
#include "module/bridge/AnalyticMessage.h"
#include "module/bridge/EventLog.h"
#include "module/bridge/SendReactMSg.h"
#include "module/bridge/messageSent.h"

namespace {

using engine::Application;
using engine::LogLevel;
using engine::RuntimePlatform;

// Used twice: the settings name the class the senders look for, and the bridge is registered under
// it. A delivery needs the two to agree, and the failure tests change one of them.
constexpr const char* kHostClass = "com.test.host.ViewManager";
// Compared as a whole string, so the member order and the absence of spaces between members count.
constexpr const char* kMainEvent =
    R"({"message_type":"navigation","data":{"event_name":"scene_loaded","source":"main"}})";
// The same message shape in the indented form: four spaces for each level and no newline at the
// end.
constexpr const char* kFittingRoomEvent =
    "{\n"
    "    \"message_type\": \"navigation\",\n"
    "    \"data\": {\n"
    "        \"event_name\": \"scene_loaded\",\n"
    "        \"source\": \"fitting_room\"\n"
    "    }\n"
    "}";
// Stands before the message in the extra line that is expected on editor platforms.
constexpr const char* kEditorPrefix = "Editor Test: Simulated sending message to mobile app: ";

class MessagesToHost : public ::testing::Test {
protected:
    // Also called by hand inside the failure loops, to repair what the previous round broke. It
    // starts from the saved settings and sets the class, callback and platform again, but leaves
    // received and log as they are.
    void SetUp() override {
        engine::Settings settings = saved;
        settings.hostBridgeClass = kHostClass;
        engine::Settings::SetCurrent(settings);
        engine::HostBridge::SetClassName(kHostClass);
        // Copies each text, because a string_view does not own its characters. The callback
        // captures this, so it may only run while the fixture exists.
        engine::HostBridge::SetEventCallback([this](std::string_view text) { received.emplace_back(text); });
        Application::SetPlatform(RuntimePlatform::Android);
    }
    void TearDown() override { engine::Settings::SetCurrent(saved); }
    // Changes the name the senders look for, not the one the bridge is registered under, so a
    // different name makes deliveries fail.
    static void UseHostClass(const std::string& name) {
        engine::Settings settings = engine::Settings::Current();
        settings.hostBridgeClass = name;
        engine::Settings::SetCurrent(settings);
    }

    // Declared first, so it is constructed before the other members and destroyed after them; the
    // settings are read into saved only once it exists.
    engine::World world;  // the bridge, platform and settings of the test
    engine::ScopedLogCapture log;
    engine::Settings saved = engine::Settings::Current();
    std::vector<std::string> received;
};

// The two flags are separate because a platform can have neither: on LinuxPlayer and IPhonePlayer
// only the plain message line is expected.
struct PlatformCase {
    RuntimePlatform platform;
    bool delivered;
    bool editorLine;
};

TEST_F(MessagesToHost, MainSceneEventIsCompactDeliveredOnlyOnAndroidAndAlwaysLoggedOnce) {
    const PlatformCase cases[] = {
        {RuntimePlatform::Android, true, false},       {RuntimePlatform::LinuxEditor, false, true},
        {RuntimePlatform::WindowsEditor, false, true}, {RuntimePlatform::LinuxPlayer, false, false},
        {RuntimePlatform::IPhonePlayer, false, false},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(std::string(engine::RuntimePlatformName(c.platform)));
        Application::SetPlatform(c.platform);
        // One fixture serves all platforms, so texts and lines of the previous round have to go
        // first.
        received.clear();
        log->Clear();
        EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
        EXPECT_EQ(received, c.delivered ? std::vector<std::string>{kMainEvent} : std::vector<std::string>{});
        // The message is logged on each platform, delivered or not. In an editor the simulated
        // line follows it, which makes two lines instead of one.
        std::vector<std::string> expectedLog{kMainEvent};
        if (c.editorLine) expectedLog.push_back(std::string(kEditorPrefix) + kMainEvent);
        EXPECT_EQ(log->Texts(), expectedLog);
        EXPECT_EQ(log->CountLevel(LogLevel::Info), expectedLog.size());
    }
}

TEST_F(MessagesToHost, FittingRoomEventIsIndentedWithTheKeysInOrderAndNeverLogged) {
    for (RuntimePlatform platform : {RuntimePlatform::Android, RuntimePlatform::LinuxEditor}) {
        SCOPED_TRACE(std::string(engine::RuntimePlatformName(platform)));
        Application::SetPlatform(platform);
        received.clear();
        AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend("navigation", "scene_loaded",
                                                                      "fitting_room");
        if (platform == RuntimePlatform::Android) {
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0], kFittingRoomEvent);
        } else {
            EXPECT_TRUE(received.empty());
        }
    }
    // Nothing clears the log during the loop, so this covers both platforms. Unlike the compact
    // sender, this one also stays quiet in the editor.
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(MessagesToHost, BothNavigationFormsCarryTheSameMessage) {
    EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
    AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend("navigation", "scene_loaded", "main");
    ASSERT_EQ(received.size(), 2u);
    // If the raw texts were equal, comparing the parsed values below would say nothing about two
    // forms.
    EXPECT_NE(received[0], received[1]);
    const auto compact = engine::data::ParseJson(received[0]);
    const auto indented = engine::data::ParseJson(received[1]);
    // Must stop the test on failure, since both values are dereferenced next.
    ASSERT_TRUE(compact.ok() && indented.ok());
    EXPECT_EQ(*compact.value, *indented.value);
}

TEST_F(MessagesToHost, TextsNeedingEscapesStayValidJson) {
    // Quotes, a newline and a backslash are characters that JSON requires to be escaped. Parsing
    // has to give them back unchanged.
    EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "say \"hi\"\n", "back\\slash");
    ASSERT_EQ(received.size(), 1u);
    const auto parsed = engine::data::ParseJson(received[0]);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ((*parsed.value)["data"]["event_name"], "say \"hi\"\n");
    EXPECT_EQ((*parsed.value)["data"]["source"], "back\\slash");
}

// How a delivery can fail on Android, and the bridge's error text for it.
struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything and act on the
    // bridge's static functions alone. Each runs after SetUp has restored a working bridge.
    void (*arrange)();
    const char* error;
};

// Each entry breaks another stage: finding the class, having a receiver, and the receiver itself.
// The class in the error texts is the one the settings ask for, not the one registered in its
// place.
const FailureCase kFailures[] = {
    {"host class missing", [] { engine::HostBridge::SetClassName("com.other.ViewManager"); },
     "java.lang.ClassNotFoundException: com.test.host.ViewManager"},
    {"no host attached", [] { engine::HostBridge::SetEventCallback(nullptr); },
     "java.lang.UnsatisfiedLinkError: no host receives com.test.host.ViewManager.sendMessageToMobileApp"},
    {"host callback throws",
     [] { engine::HostBridge::SetEventCallback([](std::string_view) { throw std::runtime_error("boom"); }); },
     "java.lang.RuntimeException: boom"},
};

TEST_F(MessagesToHost, NavigationSendersLogAFailedDeliveryAndCarryOn) {
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        // Without this the class name changed by the first entry would still be in force and hide
        // the errors of the later ones.
        SetUp();
        failure.arrange();
        log->Clear();
        EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
        AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend("navigation", "scene_loaded",
                                                                      "fitting_room");
        const std::string error = std::string("An error occurred: ") + failure.error;
        // The compact sender logs its message and then the error, the indented one only its error.
        // The second error also shows that the first failure did not stop the test's next send.
        EXPECT_EQ(log->Texts(), (std::vector<std::string>{kMainEvent, error, error}));
        EXPECT_EQ(log->CountLevel(LogLevel::Error), 2u);
    }
}

TEST_F(MessagesToHost, EveryMessageLooksTheHostClassUpAfresh) {
    EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
    UseHostClass("com.renamed.ViewManager");
    EventLog::EventJsonHelper::CreateEventandSendJSON("navigation", "scene_loaded", "main");
    // Putting the name back is enough for the next send to arrive, so neither the earlier success
    // nor the failure may be remembered.
    UseHostClass(kHostClass);
    AnalyticMessage::JsonAnalyticsUtilityHelper::CreateMsgAndSend("navigation", "scene_loaded",
                                                                  "fitting_room");
    EXPECT_EQ(received, (std::vector<std::string>{kMainEvent, kFittingRoomEvent}));
    EXPECT_TRUE(
        log->Contains("An error occurred: java.lang.ClassNotFoundException: com.renamed.ViewManager"));
}

class SceneBoundSenders : public MessagesToHost {
protected:
    // Initialised before the two components because they are added to it; the world comes from the
    // base class and already exists here.
    engine::GameObject* bridge = world.CreateGameObject("ReactBridge");
    SendReactMSg* sender = bridge->AddComponent<SendReactMSg>();
    messageSent* button = bridge->AddComponent<messageSent>();
};

TEST_F(SceneBoundSenders, GenericEventIsCompactWithAbsentValuesAsEmptyTexts) {
    // The third and fifth arguments are absent, yet target and eventDetail still appear, so the
    // event keeps its five members. The value "3" stays a text and does not become a number.
    sender->CreateAndSendJson("tap", "hello", std::nullopt, "3", std::nullopt);
    EXPECT_EQ(received,
              std::vector<std::string>{
                  R"({"eventName":"tap","message":"hello","target":"","value":"3","eventDetail":""})"});
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(SceneBoundSenders, GenericEventDeliveryFailureIsDroppedWithoutAMessage) {
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        SetUp();
        failure.arrange();
        sender->CreateAndSendJson("tap", "hello", "t", "v", "d");
    }
    // The log is not cleared between rounds, so this one check covers all three failures. An
    // exception that escaped the sender would fail the test as well.
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(SceneBoundSenders, ButtonsSendThePlainTestTextByNameAsTheSceneBindsThem) {
    // The call by name reaches ButtonPressed on both components of the object, hence the same text
    // twice.
    bridge->SendMessage("ButtonPressed");
    EXPECT_EQ(received, (std::vector<std::string>{"Here is the Message", "Here is the Message"}));
    Application::SetPlatform(RuntimePlatform::LinuxEditor);
    bridge->SendMessage("ButtonPressed");
    // Still the two from before: in the editor neither button delivers, and no simulated line is
    // logged either.
    EXPECT_EQ(received.size(), 2u);
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(SceneBoundSenders, AFailingButtonLeavesTheBridgeErrorToTheErrorLog) {
    engine::HostBridge::SetClassName("com.other.ViewManager");
    button->ButtonPressed();
    sender->ButtonPressed();
    // Expected without the "An error occurred: " that the navigation senders put in front, once
    // for each button.
    EXPECT_EQ(log->Count("java.lang.ClassNotFoundException: com.test.host.ViewManager"), 2u);
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 2u);
}

TEST_F(SceneBoundSenders, OnMessageReceivedOnlyLogsTheHostText) {
    world.PostHostMessage("ReactBridge", "OnMessageReceived", "hello from the host");
    // Posting only queues the text; the step delivers it, so the log is checked afterwards.
    world.Step(1.0 / 60);
    EXPECT_EQ(log->Texts(),
              std::vector<std::string>{"Message received from React Native app: hello from the host"});
    EXPECT_TRUE(received.empty());
}

}  // namespace
