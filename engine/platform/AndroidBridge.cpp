/*
 * Answers every bridge call with a failed result whose error text names the requested class, field
 * or method. Arguments and target objects are ignored, so even an empty JavaObject gets the same
 * kind of answer.
 */
#include "engine/platform/AndroidBridge.h"

namespace engine {

namespace {

// Leaves ok at its default of false, which is what callers test. CallStatic on class A and method
// f gives a text ending in "(A.f())".
AndroidCallResult NoRuntime(std::string_view what) {
    AndroidCallResult result;
    result.error = "java.lang.UnsatisfiedLinkError: no Java VM in this process (" + std::string(what) + ")";
    return result;
}

}  // namespace

bool AndroidBridge::Available() {
    return false;
}

AndroidCallResult AndroidBridge::NewObject(std::string_view className, const std::vector<JavaArgument>&) {
    return NoRuntime("new " + std::string(className));
}

AndroidCallResult AndroidBridge::GetStatic(std::string_view className, std::string_view field) {
    return NoRuntime(std::string(className) + "." + std::string(field));
}

AndroidCallResult AndroidBridge::CallStatic(std::string_view className, std::string_view method,
                                            const std::vector<JavaArgument>&) {
    return NoRuntime(std::string(className) + "." + std::string(method) + "()");
}

AndroidCallResult AndroidBridge::Call(const JavaObject&, std::string_view method,
                                      const std::vector<JavaArgument>&) {
    return NoRuntime(std::string(method) + "()");
}

}  // namespace engine
