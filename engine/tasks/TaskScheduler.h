#pragma once
// Runs the world's frame tasks and invokes. Owned by the World; each frame the world calls the phases in
// order: ResumeFrameWaits, ResumeTimedWaits (with due invokes), ResumeEndOfFrame. An owner is an opaque
// key: the world stops an owner's tasks (StopAll) when the owner goes or its object is deactivated and its
// invokes (CancelInvoke) when it goes, and tells the scheduler through two functions whether an owner's
// invoke may run now and how to call an invoked method. A stopped record is destroyed, with its coroutine
// frames, at the next phase (never while it runs).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tasks/Task.h"

namespace engine {

struct FrameClock {
    std::int64_t frame = 0;
    double time = 0;      // scaled
    double realtime = 0;  // unscaled
};

class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    using OwnerCheck = bool (*)(const void* owner);  // may its due invokes run now
    using InvokeCall = void (*)(void* owner, const std::string& method);

    void SetClock(const FrameClock* clock) { clock_ = clock; }
    // Whether an owner's due invokes may run now (unset: always); a due invoke that may not is dropped.
    void SetOwnerCheck(OwnerCheck check) { ownerCheck_ = check; }
    void SetInvokeCall(InvokeCall call) { invokeCall_ = call; }

    Coroutine Start(void* owner, Task task);
    void Stop(const Coroutine& coroutine);
    void StopAll(const void* owner);

    void Invoke(void* owner, std::string_view method, float delay, float repeat = -1);
    void CancelInvoke(const void* owner, std::string_view method = {});
    bool IsInvoking(const void* owner, std::string_view method) const;

    void ResumeFrameWaits();
    void ResumeTimedWaits();
    void ResumeEndOfFrame();

    size_t TaskCount() const;
    size_t WaitingCount() const;

    // The scheduler whose phase is running or whose Start is on the stack (for waits begun in a task).
    static TaskScheduler* Current();
    std::uint64_t NextWaitSeq() { return ++waitSeq_; }
    const FrameClock& clock() const { return *clock_; }

private:
    struct InvokeRecord {
        void* owner;
        std::string method;
        double due;
        float repeat;
        std::int64_t frame;
        bool cancelled = false;
    };

    void Resume(detail::TaskRecord& r);
    void Collect();
    template <class Pred>
    void RunPhase(Pred due);

    std::vector<std::shared_ptr<detail::TaskRecord>> tasks_;
    std::vector<InvokeRecord> invokes_;
    const FrameClock* clock_ = nullptr;
    OwnerCheck ownerCheck_ = nullptr;
    InvokeCall invokeCall_ = nullptr;
    std::uint64_t waitSeq_ = 0;
    int depth_ = 0;
    bool dirty_ = false;
};

}  // namespace engine
