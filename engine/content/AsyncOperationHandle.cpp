#include "engine/content/AsyncOperationHandle.h"

#include "engine/content/AsyncHandle.h"
#include "engine/content/OperationState.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"

namespace engine {

namespace {
const std::string kEmpty;
const std::any kNoResult;
}  // namespace

Scene* detail::SceneFromRef(const RefBase& ref) {
    return dynamic_cast<Scene*>(ref.object());
}

std::string_view ToString(AsyncOperationStatus status) {
    switch (status) {
        case AsyncOperationStatus::Succeeded:
            return "Succeeded";
        case AsyncOperationStatus::Failed:
            return "Failed";
        case AsyncOperationStatus::None:
            break;
    }
    return "None";
}

bool AsyncOperationHandle::IsValid() const {
    return state_ && state_->valid;
}

bool AsyncOperationHandle::IsDone() const {
    if (!IsValid()) return true;
    state_->Observe();
    return state_->done;
}

AsyncOperationStatus AsyncOperationHandle::Status() const {
    if (!IsValid()) return AsyncOperationStatus::None;
    state_->Observe();
    return state_->status;
}

float AsyncOperationHandle::PercentComplete() const {
    if (!IsValid()) return 0;
    state_->Observe();
    return state_->percent;
}

const std::string& AsyncOperationHandle::OperationException() const {
    return IsValid() ? state_->error : kEmpty;
}

const std::string& AsyncOperationHandle::DebugName() const {
    return state_ ? state_->debugName : kEmpty;
}

void AsyncOperationHandle::Completed(std::function<void(const AsyncOperationHandle&)> callback) const {
    if (!callback || !IsValid()) return;
    // A completion not yet announced keeps its order: the callback joins the queue the frame will run.
    if (state_->done && !state_->callbacksDue) {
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
    return state_->done ? state_->result : kNoResult;
}

}  // namespace engine
