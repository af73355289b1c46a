#pragma once
// What every copy of an AsyncOperationHandle shares. Written by the content catalogue inside the frame;
// handles only read it (and queue callbacks). Internal to engine/content.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/AsyncOperationHandle.h"
#include "engine/core/Object.h"

namespace engine::detail {

struct OperationState {
    std::string debugName;
    bool valid = true;
    OperationResult outcome;
    std::any result;
    std::vector<std::function<void(const AsyncOperationHandle&)>> callbacks;
    bool callbacksDue = false;  // completed, callbacks not yet run
    // Asked before reading an unfinished state, so a wait sees a completion that happened earlier in the
    // frame (a scene load finishes between updates and tasks, before the catalogue's next hook).
    std::function<void(OperationState&)> observe;
    // What the operation keeps loaded until it is released.
    std::vector<std::shared_ptr<void>> held;
    // The scene or instance the operation made: when it is gone the hold ends by itself.
    RefBase watch;
    bool destroyWatchOnRelease = false;  // an instance: releasing the handle destroys it

    bool done() const { return outcome.done; }
    void Observe() {
        if (!outcome.done && valid && observe) observe(*this);
    }
    void Succeed(std::any value = {}) {
        result = std::move(value);
        outcome.Succeed();
        Finish();
    }
    void Fail(ErrorKind kind, std::string text) {
        outcome.Fail(kind, std::move(text));
        held.clear();
        Finish();
    }

private:
    void Finish() {
        observe = nullptr;
        callbacksDue = true;
    }
};

}  // namespace engine::detail
