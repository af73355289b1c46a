#pragma once
// Runs the world's frame tasks and invokes. Owned by the World; each frame the world calls BeginFrame as
// the frame starts and then the phases in order: ResumeFrameWaits, ResumeTimedWaits (with due invokes),
// ResumeEndOfFrame. Each kind of wait has a queue of its own: frame waits (next frame, and polls checked
// once a frame) in the order they began, a heap per clock for timed waits, and a list of end-of-frame
// waits; invokes have a heap of their own. A frame or timed wait, or an invoke, begun in a frame is due
// from the next frame on; an end-of-frame wait at the end of the frame it began in. An owner is an opaque
// key: the world stops an owner's tasks (StopAll) when the owner goes or its object is deactivated and its
// invokes (CancelInvoke) when it goes, and tells the scheduler through two functions whether an owner's
// invoke may run now and how to call an invoked method. An ended task's coroutine frames are destroyed
// after the phase it ended in (StopAll outside a phase: at once), never while it runs.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/tasks/Task.h"

namespace engine {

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

    // Frame waits begun from here on wait for the next frame's pass.
    void BeginFrame() { frameWaits_.split = frameWaits_.size(); }
    void ResumeFrameWaits();
    void ResumeTimedWaits();
    void ResumeEndOfFrame();

    // Tasks started and not yet ended or stopped.
    size_t TaskCount() const { return running_; }
    size_t WaitingCount() const { return running_; }

    // The scheduler whose phase is running or whose Start is on the stack.
    static TaskScheduler* Current();
    const FrameClock& clock() const { return *clock_; }

private:
    friend void detail::QueueTimedWait(const detail::TaskLink&, std::coroutine_handle<>, double, bool);
    friend void detail::QueueEndOfFrameWait(const detail::TaskLink&, std::coroutine_handle<>);
    friend void detail::TaskFinished(const detail::TaskLink&);
    friend void detail::SetInnermost(Task::promise_type&);

    static constexpr std::uint32_t kNone = UINT32_MAX;

    // A task's bookkeeping. Whether the task a handle or a queued wait names still runs is its generation,
    // kept apart (generations_) so that the resume loops read one small array.
    struct Slot {
        std::coroutine_handle<> root;             // owned: destroying it destroys the whole nested chain
        Task::promise_type* innermost = nullptr;  // of the nested chain: the coroutine that runs or waits
        void* owner = nullptr;                    // opaque: the component that started it
        std::uint32_t prevOwned = kNone;          // the owner's other running tasks
        std::uint32_t nextOwned = kNone;
        // Which timed heap holds its wait (0: none, 1: scaled, 2: realtime), to count the entry as stale
        // there once the task ends.
        std::uint8_t timed = 0;
        bool ended = false;  // ended, its frames not yet destroyed: a wait it begins now is never resumed
    };
    struct TimedWait {
        double until;
        std::uint64_t seq;  // ties resume in the order the waits began
        std::coroutine_handle<> handle;
        std::int64_t frame;  // began in: never resumed in that frame
        std::uint32_t slot;
        std::uint32_t generation;
    };
    struct EndOfFrameWait {
        std::coroutine_handle<> handle;
        std::uint32_t slot;
        std::uint32_t generation;
    };
    struct InvokeRecord {
        void* owner = nullptr;
        std::string method;
        double due = 0;
        float repeat = -1;
        std::int64_t frame = 0;        // scheduled in: never called in that frame
        std::uint32_t generation = 0;  // moves on when the slot is freed, so its heap entry goes stale
        std::uint32_t prevOwned = kNone;
        std::uint32_t nextOwned = kNone;
        bool live = false;
    };
    struct DueInvoke {
        double due;
        std::uint64_t seq;
        std::uint32_t slot;
        std::uint32_t generation;
    };
    // An owner's running tasks and pending invokes, as intrusive lists of slots.
    struct Owned {
        std::uint32_t tasks = kNone;
        std::uint32_t invokes = kNone;
    };

    bool Live(std::uint32_t slot, std::uint32_t generation) const { return generation_[slot] == generation; }
    void End(std::uint32_t slot);
    void Collect();
    // Resumes a coroutine outside the frame pass, with room for the frame wait it may begin.
    void ResumeOne(std::coroutine_handle<> h) {
        frameWaits_.Reserve(++reserved_);
        h.resume();
        --reserved_;
    }
    void ResumeIfDue(detail::FrameWait w);     // a poll wait: resumed, or kept for the next frame
    void ForgetFrameWait(std::uint32_t slot);  // clears the task's pending entry, if any
    template <class Record>
    void LinkOwned(std::vector<Record>& records, std::uint32_t slot, std::uint32_t Owned::*head);
    template <class Record>
    void UnlinkOwned(std::vector<Record>& records, std::uint32_t slot, std::uint32_t Owned::*head,
                     std::uint32_t Owned::*other);
    void ResumeTimed(std::vector<TimedWait>& heap, std::size_t& stale, double now);
    void FreeInvoke(std::uint32_t slot);

    detail::FrameWaits frameWaits_;
    std::vector<TimedWait> seconds_, realSeconds_;
    std::size_t staleSeconds_ = 0, staleRealSeconds_ = 0;  // entries of ended tasks in those heaps
    std::vector<TimedWait> timedLater_;
    std::vector<EndOfFrameWait> endOfFrame_, endingFrame_;

    std::vector<Slot> slots_;
    std::shared_ptr<std::vector<std::uint32_t>> generations_;  // per slot; Coroutine handles read it
    std::uint32_t* generation_ = nullptr;                      // its data, for the resume loops
    std::vector<std::uint32_t> freeSlots_;
    std::vector<std::uint32_t> ended_;  // tasks whose frames are still to be destroyed
    std::unordered_map<const void*, Owned> owners_;

    std::vector<InvokeRecord> invokes_;
    std::vector<std::uint32_t> freeInvokes_;
    std::vector<DueInvoke> dueInvokes_;
    std::vector<DueInvoke> invokesLater_;
    std::size_t staleInvokes_ = 0;

    const FrameClock* clock_ = nullptr;
    OwnerCheck ownerCheck_ = nullptr;
    InvokeCall invokeCall_ = nullptr;
    std::uint64_t seq_ = 0;
    std::size_t running_ = 0;
    int depth_ = 0;
    // Frame waits the coroutines being resumed may still begin: room the queue keeps (see FrameWaits).
    std::size_t reserved_ = 0;
    bool collecting_ = false;
};

}  // namespace engine
