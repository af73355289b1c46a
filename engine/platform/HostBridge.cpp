/*
 * Imitates a static Java call by routing it to a callback that the host registers. The host sets a
 * class name and a callback, in either order, and CallStatic checks class, method and callback in
 * that sequence, so the error names the first thing that does not fit. Both settings live in one
 * record per world, guarded by its mutex because they may be set from other threads.
 */
#include "engine/platform/HostBridge.h"

#include <exception>
#include <mutex>

#include "engine/core/World.h"

namespace engine {
namespace {

struct BridgeState {
    // Guards both fields below; hold it for every read or write of them.
    std::mutex mutex;
    std::function<void(std::string_view)> callback;
    std::string className;
};

BridgeState& State() {
    if (World* world = World::Current()) return world->Service<BridgeState>();
    static BridgeState detached;  // outside any world
    return detached;
}

HostBridgeResult Failure(std::string error) {
    return HostBridgeResult{false, std::move(error)};
}

}  // namespace

void HostBridge::SetEventCallback(std::function<void(std::string_view)> callback) {
    SetEventCallback(World::Current(), std::move(callback));
}

// Naming the world lets a thread other than the main one reach the right bridge. A null world
// falls back to the current one, or to the detached record if there is none.
void HostBridge::SetEventCallback(World* world, std::function<void(std::string_view)> callback) {
    auto& state = world ? world->Service<BridgeState>() : State();
    std::lock_guard lock(state.mutex);
    state.callback = std::move(callback);
}

void HostBridge::SetClassName(std::string className) {
    SetClassName(World::Current(), std::move(className));
}

void HostBridge::SetClassName(World* world, std::string className) {
    auto& state = world ? world->Service<BridgeState>() : State();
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
    // A copy, so the call below keeps a live function even if the registered one is replaced while
    // it runs.
    std::function<void(std::string_view)> callback;
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        // The empty test comes first because an empty className would otherwise match a bridge on
        // which no class was registered.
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
        // Exceptions from the host stop here and become a failed result, so the caller has a
        // single way to learn of errors.
        return Failure(std::string("java.lang.RuntimeException: ") + e.what());
    } catch (...) {
        return Failure("java.lang.RuntimeException: host callback failed");
    }
    // A default result has ok set to true.
    return {};
}

}  // namespace engine
