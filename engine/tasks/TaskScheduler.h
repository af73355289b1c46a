#pragma once
// Runs the world's frame tasks and invokes. Owned by the World; each frame the world calls the phases in
// order: ResumeFrameWaits, ResumeTimedWaits (with due invokes), ResumeEndOfFrame. A record whose owner is
// gone is destroyed, with its coroutine frames, at the next phase (never while it runs).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ComponentType.h"
#include "engine/tasks/Task.h"

namespace engine {

class Component;

struct FrameClock {
    std::int64_t frame = 0;
    double time = 0;          // scaled
    double realtime = 0;      // unscaled
};

class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    void SetClock(const FrameClock* clock) { clock_ = clock; }

    Coroutine Start(Component& owner, Task task);
    void Stop(const Coroutine& coroutine);
    void StopAll(const Component& owner);

    void Invoke(Component& owner, std::string_view method, float delay, float repeat = -1);
    void CancelInvoke(const Component& owner, std::string_view method = {});
    bool IsInvoking(const Component& owner, std::string_view method) const;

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
        Component* owner;
        void* ownerToken;
        std::string method;
        double due;
        float repeat;
        std::int64_t frame;
        bool cancelled = false;
    };

    void Resume(detail::TaskRecord& r);
    bool OwnerUsable(const detail::TaskRecord& r) const;
    void Collect();
    template <class Pred>
    void RunPhase(Pred due);

    std::vector<std::shared_ptr<detail::TaskRecord>> tasks_;
    std::vector<InvokeRecord> invokes_;
    const FrameClock* clock_ = nullptr;
    std::uint64_t waitSeq_ = 0;
    int depth_ = 0;
    bool dirty_ = false;
};

}  // namespace engine
