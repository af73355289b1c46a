#include "engine/platform/HostBridge.h"

#include <exception>
#include <mutex>

namespace engine {
namespace {

struct BridgeState {
    std::mutex mutex;
    std::function<void(std::string_view)> callback;
    std::string className;
};

BridgeState& State() {
    static BridgeState state;
    return state;
}

HostBridgeResult Failure(std::string error) {
    return HostBridgeResult{false, std::move(error)};
}

}  // namespace

void HostBridge::SetEventCallback(std::function<void(std::string_view)> callback) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.callback = std::move(callback);
}

void HostBridge::SetClassName(std::string className) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.className = std::move(className);
}

std::string HostBridge::ClassName() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.className;
}

HostBridgeResult HostBridge::CallStatic(std::string_view className, std::string_view methodName,
                                        std::string_view text) {
    std::function<void(std::string_view)> callback;
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        if (state.className.empty() || className != state.className)
            return Failure("java.lang.ClassNotFoundException: " + std::string(className));
        callback = state.callback;
    }
    if (methodName != kSendMethod) {
        return Failure("java.lang.NoSuchMethodError: no static method \"" + std::string(methodName) +
                       "(Ljava/lang/String;)V\" in class " + std::string(className));
    }
    // Without a host attached the class is declared but nothing implements the native side.
    if (!callback) {
        return Failure("java.lang.UnsatisfiedLinkError: no host receives " + std::string(className) + "." +
                       std::string(methodName));
    }
    // Called outside the lock, so the host may replace its callback from inside it.
    try {
        callback(text);
    } catch (const std::exception& e) {
        return Failure(std::string("java.lang.RuntimeException: ") + e.what());
    } catch (...) {
        return Failure("java.lang.RuntimeException: host callback failed");
    }
    return {};
}

void HostBridge::Reset() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.callback = nullptr;
    state.className.clear();
}

}  // namespace engine
