/*
 * Answers questions about an asynchronous operation from the state its handle copies share, with
 * fixed fallback values once that state is absent or no longer valid. Completion, status and
 * progress go through Outcome, which calls Observe on the state before reading it; the error
 * accessors read the stored outcome directly.
 */
#include "engine/content/AsyncOperationHandle.h"

#include "engine/content/AsyncHandle.h"
#include "engine/content/OperationState.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"

namespace engine {

namespace {
const std::string kEmpty;
const std::any kNoResult;
// The accessors return references to these constants, so they need static lifetime.
const OperationResult kReleased{.done = true};
}  // namespace

Scene* detail::SceneFromRef(const RefBase& ref) {
    return dynamic_cast<Scene*>(ref.object());
}

bool AsyncOperationHandle::IsValid() const {
    return state_ && state_->valid;
}

bool AsyncOperationHandle::IsDone() const {
    return Outcome().done;
}

AsyncOperationStatus AsyncOperationHandle::Status() const {
    return Outcome().status;
}

float AsyncOperationHandle::PercentComplete() const {
    // An invalid handle gives 0 here although IsDone is true, so a wait must test IsDone, not
    // progress.
    return IsValid() ? Outcome().progress : 0;
}

const std::string& AsyncOperationHandle::OperationException() const {
    return IsValid() ? state_->outcome.error : kEmpty;
}

ErrorKind AsyncOperationHandle::errorKind() const {
    return IsValid() ? state_->outcome.errorKind : ErrorKind::None;
}

const OperationResult& AsyncOperationHandle::Outcome() const {
    if (!IsValid()) return kReleased;
    state_->Observe();
    return state_->outcome;
}

const std::string& AsyncOperationHandle::DebugName() const {
    // Needs only a state, not a valid one, so the name can still be read after release.
    return state_ ? state_->debugName : kEmpty;
}

void AsyncOperationHandle::Completed(std::function<void(const AsyncOperationHandle&)> callback) const {
    if (!callback || !IsValid()) return;
    // A completion not yet announced keeps its order: the callback joins the queue the frame will run.
    if (state_->outcome.done && !state_->callbacksDue) {
        // The callback runs inside the caller's own Completed call, so its exception is logged
        // instead of reaching code that only registered it.
        try {
            callback(*this);
        } catch (const std::exception& e) {
            Log::Error(std::string("Exception in a content completion callback: ") + e.what());
        } catch (...) {
            Log::Error("Exception in a content completion callback");
        }
        return;
    }
    state_->callbacks.push_back(std::move(callback));
}

const std::any& AsyncOperationHandle::ResultAny() const {
    if (!IsValid()) return kNoResult;
    state_->Observe();
    return state_->outcome.done ? state_->result : kNoResult;
}

}  // namespace engine
