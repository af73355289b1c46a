#pragma once
// The embedding host's side of the Android bridge. On a phone the module calls a static Java method of
// the host's view-manager class; here the host registers that class's name and an event callback, and
// CallStatic behaves like the bridge: a class other than the registered one is not found, and a call
// reaches the host only through the callback. Each world has its own bridge. Calls happen on the main
// thread; the callback and class may be set from any thread through the forms naming the world.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class World;

struct HostBridgeResult {
    bool ok = true;
    std::string error;  // Java-style exception text when not ok
    explicit operator bool() const { return ok; }
};

class HostBridge {
public:
    static constexpr std::string_view kSendMethod = "sendMessageToMobileApp";

    static void SetEventCallback(std::function<void(std::string_view)> callback);
    static void SetEventCallback(World* world, std::function<void(std::string_view)> callback);
    static void SetClassName(std::string className);
    static void SetClassName(World* world, std::string className);
    static std::string ClassName();

    // Calls the host's static method with one text argument; only kSendMethod exists on the host class.
    static HostBridgeResult CallStatic(std::string_view className, std::string_view methodName,
                                       std::string_view text);
};

}  // namespace engine
