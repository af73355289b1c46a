/*
 * Tests the bridge through which engine code calls a static method on a host class by name. A
 * class name and a callback are registered first; a call that matches hands its text to the
 * callback, and any failure comes back in the result as a Java-style error text. Both
 * registrations live in the current World, so each test, and each case with a world of its own,
 * starts without them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/HostBridge.h"

namespace engine {
namespace {

constexpr const char* kClass = "com.example.companion.CompanionViewManager";

class HostBridgeTest : public ::testing::Test {
protected:
    World world;  // holds the bridge: no class, no callback
};

TEST_F(HostBridgeTest, CallOnTheRegisteredClassReachesTheHostCallback) {
    std::vector<std::string> received;
    HostBridge::SetClassName(kClass);
    // The text arrives as a view, so it is copied into a string to be compared after the call.
    HostBridge::SetEventCallback([&](std::string_view text) { received.emplace_back(text); });
    const auto result = HostBridge::CallStatic(kClass, "sendMessageToMobileApp", R"({"a":"b"})");
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(received, (std::vector<std::string>{R"({"a":"b"})"}));
}

TEST_F(HostBridgeTest, CallsTheHostCannotTakeFailWithAJavaStyleError) {
    // Each case breaks one condition for a call: a matching class name, a known method or an
    // attached callback.
    struct Case {
        const char* name;
        const char* registered;
        bool withCallback;
        const char* className;
        const char* method;
        std::string error;
    };
    // Shared by two cases: a different registered class and an empty registration give the same
    // error, which names the class that was asked for.
    const std::string missing = "java.lang.ClassNotFoundException: com.other.Manager";
    const Case cases[] = {
        {"other class", kClass, true, "com.other.Manager", "sendMessageToMobileApp", missing},
        {"nothing registered", "", true, "com.other.Manager", "sendMessageToMobileApp", missing},
        {"unknown method", kClass, true, kClass, "launchRockets",
         std::string(
             "java.lang.NoSuchMethodError: no static method \"launchRockets(Ljava/lang/String;)V\" in "
             "class ") +
             kClass},
        {"no host attached", kClass, false, kClass, "sendMessageToMobileApp",
         std::string("java.lang.UnsatisfiedLinkError: no host receives ") + kClass +
             ".sendMessageToMobileApp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World fresh;  // a bridge of its own for each case
        int calls = 0;
        HostBridge::SetClassName(c.registered);
        // Left out in the last case, where class and method both match and only the receiver is
        // absent.
        if (c.withCallback) HostBridge::SetEventCallback([&](std::string_view) { ++calls; });
        const auto result = HostBridge::CallStatic(c.className, c.method, "hello");
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, c.error);
        // A refused call must not reach the callback, even where one is set.
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(HostBridgeTest, FailingHostCallbackBecomesAnErrorText) {
    HostBridge::SetClassName(kClass);
    // The exception must not leave CallStatic; its message ends up behind the Java exception name
    // in the error.
    HostBridge::SetEventCallback([](std::string_view) { throw std::runtime_error("view gone"); });
    const auto result = HostBridge::CallStatic(kClass, "sendMessageToMobileApp", "x");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, "java.lang.RuntimeException: view gone");
}

}  // namespace
}  // namespace engine
