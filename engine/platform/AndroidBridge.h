#pragma once
// The Android bridge: Java classes, objects, static fields and methods reached by name, the way module code
// builds intents and asks views for their frames on a phone. This build has no Java VM in its process, so
// every call fails as a Java call into a missing runtime would, with an error text naming what was asked
// for; callers take their own failure paths. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// A Java object held by the bridge; empty when there is none.
struct JavaObject {
    std::uint64_t handle = 0;
    explicit operator bool() const { return handle != 0; }
};

using JavaArgument = std::variant<std::string, int, JavaObject>;

// The engine's Android player class, whose static field "currentActivity" is the running activity.
inline constexpr const char* kAndroidPlayerClass = "com.companion.engine.PlayerActivity";

struct AndroidCallResult {
    bool ok = false;
    std::string error;  // Java-style exception text when not ok
    JavaObject object;  // what the call returned, when it returned an object
    int number = 0;     // what the call returned, when it returned an int
    explicit operator bool() const { return ok; }
};

class AndroidBridge {
public:
    // Whether a Java VM answers in this process.
    static bool Available();

    static AndroidCallResult NewObject(std::string_view className,
                                       const std::vector<JavaArgument>& arguments = {});
    static AndroidCallResult GetStatic(std::string_view className, std::string_view field);
    static AndroidCallResult CallStatic(std::string_view className, std::string_view method,
                                        const std::vector<JavaArgument>& arguments = {});
    static AndroidCallResult Call(const JavaObject& target, std::string_view method,
                                  const std::vector<JavaArgument>& arguments = {});
};

}  // namespace engine
