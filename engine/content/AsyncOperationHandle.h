#pragma once
// The handle of one asynchronous content-catalogue operation: shared, copyable, type-erased (AsyncHandle<T>
// adds the typed result). An operation completes only inside a frame, never during the call that created
// it, so a caller can always attach a Completed callback or start waiting first. Tasks can co_await a handle
// kept in a variable. Release (through the catalogue) makes every copy invalid and drops what it kept
// loaded; an invalid handle has nothing to wait for: IsDone is true and Status is None. Main thread only.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/OperationResult.h"

namespace engine {

// The content handles' name for the shared status.
using AsyncOperationStatus = OperationStatus;

namespace detail {
struct OperationState;
}

class AsyncOperationHandle {
public:
    AsyncOperationHandle() = default;
    explicit AsyncOperationHandle(std::shared_ptr<detail::OperationState> state) : state_(std::move(state)) {}

    bool IsValid() const;
    bool IsDone() const;
    AsyncOperationStatus Status() const;
    float PercentComplete() const;  // 0..1
    // The error text of a failed operation; empty otherwise.
    const std::string& OperationException() const;
    // What went wrong; ErrorKind::None unless failed.
    ErrorKind errorKind() const;
    // Status, progress, error kind and text in one; an invalid handle reads as done with status None.
    const OperationResult& Outcome() const;
    const std::string& DebugName() const;

    // Called once, inside a frame, when the operation completes; at once when it already has.
    void Completed(std::function<void(const AsyncOperationHandle&)> callback) const;

    // The untyped result; empty until the operation succeeded and after release.
    const std::any& ResultAny() const;

    const std::shared_ptr<detail::OperationState>& state() const { return state_; }
    bool operator==(const AsyncOperationHandle& other) const { return state_ == other.state_; }

private:
    std::shared_ptr<detail::OperationState> state_;
};

}  // namespace engine
