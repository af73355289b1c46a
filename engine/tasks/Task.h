#pragma once
// Frame tasks on C++20 coroutines. A `Task` is a lazily started coroutine; `Component::StartCoroutine`
// runs it at once, in the same frame, up to its first wait, and from then on the world's TaskScheduler
// resumes it. Inside a task, `co_await` takes:
//   NextFrame{}            resume in the next frame's task phase
//   WaitForSeconds{s}      scaled time; WaitForSecondsRealtime{s} unscaled
//   WaitForEndOfFrame{}    resume at the end of this frame
//   WaitUntil{pred}        / WaitWhile{pred}, checked at once and then once a frame
//   any object with `bool IsDone() const` (content handles, HTTP operations, scene loads), checked at
//                          once and then once a frame
//   another Task           runs it nested, here and now, and resumes when it has ended
//   a Coroutine            (a task started on some component) resumes when that task has ended
// The task belongs to the component that started it: it ends, destroyed, when its owner is destroyed or
// its owner's object is deactivated; disabling the component alone does not end it. Main thread only.
// What a wait refers to (the predicate, the operation, the Coroutine) must outlive the wait: a temporary
// in the co_await expression does, and so does a variable of the task.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Task;
class TaskScheduler;

// The world's frame count and clocks, as the scheduler reads them.
struct FrameClock {
    std::int64_t frame = 0;
    double time = 0;      // scaled
    double realtime = 0;  // unscaled
};

namespace detail {

enum class TaskState : std::uint8_t { Running, Finished, Stopped };
// The scheduler queue that holds a record's current wait.
enum class WaitQueue : std::uint8_t { None, Frame, Seconds, RealSeconds, EndOfFrame };

using PollFn = bool (*)(const void* arg);

struct TaskRecord;

// One scheduler's frame waits (next frame, and polls checked once a frame) in the order they began. Each
// record points at its scheduler's, so a frame wait is queued inline.
struct FrameWaits {
    std::vector<TaskRecord*> queue;
    const FrameClock* clock = nullptr;
};

// Aligned, with what a resume touches first, so that resuming a frame wait reads one cache line of it.
struct alignas(64) TaskRecord {
    std::coroutine_handle<> leaf;  // the innermost suspended coroutine, resumed next
    FrameWaits* frameWaits = nullptr;
    PollFn poll = nullptr;  // a frame wait with a poll resumes once poll(pollArg) holds
    const void* pollArg = nullptr;
    std::int64_t waitFrame = 0;  // frame in which the wait began: no wait resumes in that frame's phase
    TaskState state = TaskState::Running;
    WaitQueue queue = WaitQueue::None;

    std::coroutine_handle<> root;  // owned: destroying it destroys the whole nested chain
    TaskScheduler* scheduler = nullptr;
    void* owner = nullptr;            // opaque: the component that started it
    TaskRecord* prevOwned = nullptr;  // the owner's other running tasks
    TaskRecord* nextOwned = nullptr;
    std::size_t index = 0;  // in the scheduler's list of records
};

inline void QueueFrameWait(TaskRecord* r, std::coroutine_handle<> leaf, PollFn poll, const void* arg) {
    if (!r) return;  // a task awaited outside the scheduler: nothing will resume it
    r->leaf = leaf;
    r->poll = poll;
    r->pollArg = arg;
    r->waitFrame = r->frameWaits->clock->frame;
    r->queue = WaitQueue::Frame;
    r->frameWaits->queue.push_back(r);
}
void QueueTimedWait(TaskRecord* r, std::coroutine_handle<> leaf, double seconds, bool realtime);
void QueueEndOfFrameWait(TaskRecord* r, std::coroutine_handle<> leaf);
void LogTaskException();

}  // namespace detail

struct NextFrame {};
struct WaitForEndOfFrame {};
struct WaitForSeconds {
    float seconds;
};
struct WaitForSecondsRealtime {
    float seconds;
};
struct WaitUntil {
    std::function<bool()> predicate;
};
struct WaitWhile {
    std::function<bool()> predicate;
};

// Weak handle to a started task.
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(std::weak_ptr<detail::TaskRecord> r) : record_(std::move(r)) {}
    // True while the task has not ended (and was not stopped).
    bool Running() const {
        const auto r = record_.lock();
        return r && r->state == detail::TaskState::Running;
    }
    bool IsDone() const { return !Running(); }
    const std::weak_ptr<detail::TaskRecord>& record() const { return record_; }

private:
    std::weak_ptr<detail::TaskRecord> record_;
};

template <class T>
concept PolledOperation = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        detail::TaskRecord* record = nullptr;
        std::coroutine_handle<> continuation;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { detail::LogTaskException(); }

        template <class A>
        decltype(auto) await_transform(A&& a);
    };

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() { return std::exchange(handle_, {}); }
    Handle handle() const { return handle_; }

private:
    Handle handle_;
};

namespace detail {

// Next frame (no poll), or checked at once and then once a frame until poll(arg) holds.
struct FrameAwaiter {
    PollFn poll = nullptr;
    const void* arg = nullptr;
    bool await_ready() const { return poll && poll(arg); }
    void await_suspend(Task::Handle h) const { QueueFrameWait(h.promise().record, h, poll, arg); }
    void await_resume() const noexcept {}
};

struct TimedAwaiter {
    double seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { QueueTimedWait(h.promise().record, h, seconds, realtime); }
    void await_resume() const noexcept {}
};

struct EndOfFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { QueueEndOfFrameWait(h.promise().record, h); }
    void await_resume() const noexcept {}
};

struct NestedAwaiter {
    Task child;
    bool await_ready() const noexcept { return !child.Valid(); }
    std::coroutine_handle<> await_suspend(Task::Handle parent) {
        auto c = child.handle();
        c.promise().record = parent.promise().record;
        c.promise().continuation = parent;
        if (auto* r = parent.promise().record) r->leaf = c;
        return c;
    }
    void await_resume() const noexcept {}
};

inline bool PredicateHolds(const void* p) {
    return (*static_cast<const std::function<bool()>*>(p))();
}
inline bool PredicateFails(const void* p) {
    return !(*static_cast<const std::function<bool()>*>(p))();
}
inline bool CoroutineEnded(const void* c) {
    return !static_cast<const Coroutine*>(c)->Running();
}
template <class Op>
bool OperationDone(const void* op) {
    return static_cast<const Op*>(op)->IsDone();
}

}  // namespace detail

// The awaiters keep a pointer to what they wait on, never a copy: the awaited object outlives the wait.
template <class A>
decltype(auto) Task::promise_type::await_transform(A&& a) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, NextFrame>) {
        return detail::FrameAwaiter{};
    } else if constexpr (std::is_same_v<D, WaitForEndOfFrame>) {
        return detail::EndOfFrameAwaiter{};
    } else if constexpr (std::is_same_v<D, WaitForSeconds>) {
        return detail::TimedAwaiter{a.seconds, false};
    } else if constexpr (std::is_same_v<D, WaitForSecondsRealtime>) {
        return detail::TimedAwaiter{a.seconds, true};
    } else if constexpr (std::is_same_v<D, WaitUntil>) {
        return detail::FrameAwaiter{&detail::PredicateHolds, &a.predicate};
    } else if constexpr (std::is_same_v<D, WaitWhile>) {
        return detail::FrameAwaiter{&detail::PredicateFails, &a.predicate};
    } else if constexpr (std::is_same_v<D, Task>) {
        static_assert(std::is_same_v<A, Task>, "co_await a Task by value: co_await Sub() or std::move(t)");
        return detail::NestedAwaiter{std::forward<A>(a)};
    } else if constexpr (std::is_same_v<D, Coroutine>) {
        return detail::FrameAwaiter{&detail::CoroutineEnded, &a};
    } else if constexpr (PolledOperation<D>) {
        static_assert(std::is_lvalue_reference_v<A>,
                      "keep the operation in a variable and co_await the variable, so it outlives the wait");
        return detail::FrameAwaiter{&detail::OperationDone<D>, &a};
    } else {
        return std::forward<A>(a);
    }
}

inline std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        if (p.record) p.record->leaf = p.continuation;
        return p.continuation;
    }
    // A stopped task that runs on to its end stays stopped.
    if (p.record && p.record->state == detail::TaskState::Running)
        p.record->state = detail::TaskState::Finished;
    return std::noop_coroutine();
}

}  // namespace engine
