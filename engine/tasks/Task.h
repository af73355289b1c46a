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
#include <cassert>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/tasks/FramePool.h"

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

using PollFn = bool (*)(const void* arg);
struct FrameAwaiter;
struct FrameWaits;
struct NestedAwaiter;

// What a task's coroutines know of their task: the scheduler's frame waits, and where the coroutine sits
// in the task's nested chain: in the root coroutine the task's slot in the scheduler (tagged kRoot), in a
// nested one the promise of the coroutine awaiting it. The slot knows the innermost coroutine of the
// chain: the one that runs or waits, and so the one whose frame wait an ending task clears. 16 bytes, so
// that a promise is 24 and a small task's frame fits one cache line.
struct TaskLink {
    static constexpr std::uintptr_t kRoot = 1;  // promises are at least 8-byte aligned
    FrameWaits* waits = nullptr;                // set when the task starts: a task runs only on a scheduler
    std::uintptr_t chain = kRoot;

    bool IsRoot() const { return (chain & kRoot) != 0; }
    std::uint32_t RootSlot() const { return static_cast<std::uint32_t>(chain >> 1); }  // IsRoot() only
    static std::uintptr_t Root(std::uint32_t slot) { return std::uintptr_t{slot} << 1 | kRoot; }
};

// 8 bytes, so the next-frame loop reads little. The address of the coroutine to resume (the
// innermost one of a nested chain) for a next-frame wait, or that of its FrameAwaiter, tagged with
// kPollTag, for a wait that resumes once its poll holds (the awaiter keeps the handle). Ending a task
// points its pending entry at the no-op coroutine, so the pass resumes that and needs no test for it.
struct FrameWait {
    static constexpr std::uintptr_t kPollTag = 1;  // frames and awaiters are at least 8-byte aligned
    std::uintptr_t target;

    static std::uintptr_t Ended() {
        return reinterpret_cast<std::uintptr_t>(std::noop_coroutine().address());
    }
    bool IsEnded() const { return target == Ended(); }
    bool IsPoll() const { return (target & kPollTag) != 0; }
    const FrameAwaiter* Poll() const { return reinterpret_cast<const FrameAwaiter*>(target & ~kPollTag); }
    std::coroutine_handle<> Handle() const {
        return std::coroutine_handle<>::from_address(reinterpret_cast<void*>(target));
    }
};
static_assert(sizeof(FrameWait) == 8);

// One scheduler's frame waits (next frame, and polls checked once a frame) in the order they began;
// those from `split` on began in this frame, before its pass. Two buffers: the pass reads the waits due
// from one while every wait begun meanwhile goes to the other, so neither the pass nor a wait checks
// where the other is. A coroutine begins at most one frame wait before it suspends, and only a scheduler
// resumes one; so the scheduler reserves room for a wait for each coroutine it is about to resume (before
// each resume, or before a pass for all the waits due), and a wait is queued inline with three stores and
// no test.
struct FrameWaits {
    FrameWait* next = nullptr;   // where the next wait goes
    FrameWait* limit = nullptr;  // the end of the buffer
    std::unique_ptr<FrameWait[]> data;
    std::size_t capacity = 0;
    std::unique_ptr<FrameWait[]> spare;  // the other buffer: during a pass, the one it reads
    std::size_t spareCapacity = 0;
    std::size_t split = 0;
    TaskScheduler* scheduler = nullptr;

    std::size_t size() const { return static_cast<std::size_t>(next - data.get()); }
    void Reserve(std::size_t room) {
        if (static_cast<std::size_t>(limit - next) < room) Grow(room);
    }
    // Room reserved.
    void Push(std::uintptr_t target, std::uintptr_t* pending) {
        assert(next < limit);
        next->target = target;
        *pending = reinterpret_cast<std::uintptr_t>(next);
        ++next;
    }
    // Grows the buffer waits go to (never the one a pass reads) to take `room` more.
    void Grow(std::size_t room);
};

void QueueTimedWait(const TaskLink& link, std::coroutine_handle<> h, double seconds, bool realtime);
void QueueEndOfFrameWait(const TaskLink& link, std::coroutine_handle<> h);
void TaskFinished(const TaskLink& link);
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
// The predicate is kept as given, not type-erased. GCC 12 destroys the operand of a co_await twice when it
// is a temporary like these, so a predicate must be trivially destructible (capture pointers and numbers,
// not strings or containers): destroying it twice then does nothing.
template <class F>
struct WaitUntil {
    static_assert(std::is_trivially_destructible_v<F>, "capture only what needs no destructor");
    F predicate;
};
template <class F>
WaitUntil(F) -> WaitUntil<F>;
template <class F>
struct WaitWhile {
    static_assert(std::is_trivially_destructible_v<F>, "capture only what needs no destructor");
    F predicate;
};
template <class F>
WaitWhile(F) -> WaitWhile<F>;

// Weak handle to a started task; safe to keep beyond its task and its world.
class Coroutine {
public:
    Coroutine() = default;
    // True while the task has not ended (and was not stopped).
    bool Running() const {
        const auto generations = generations_.lock();
        return generations && slot_ < generations->size() && (*generations)[slot_] == generation_;
    }
    bool IsDone() const { return !Running(); }

private:
    friend class TaskScheduler;
    Coroutine(std::weak_ptr<const std::vector<std::uint32_t>> generations, std::uint32_t slot,
              std::uint32_t generation)
        : generations_(std::move(generations)), slot_(slot), generation_(generation) {}

    std::weak_ptr<const std::vector<std::uint32_t>> generations_;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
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
        detail::TaskLink link;
        // This coroutine's frame wait: the address of its entry in the queue, or 0. While the pass resumes
        // the coroutine it still names the entry the pass read, which nothing else writes during the
        // pass; whatever the coroutine waits on next sets it (a wait of another kind to 0).
        std::uintptr_t pendingWait = 0;

        promise_type& Parent() const { return *reinterpret_cast<promise_type*>(link.chain); }  // nested only

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { detail::LogTaskException(); }

        template <class A>
        decltype(auto) await_transform(A&& a);

        static void* operator new(std::size_t size) { return detail::AllocateFrame(size); }
        static void operator delete(void* p, std::size_t size) noexcept { detail::FreeFrame(p, size); }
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

private:
    // Only a scheduler runs a task (started, or awaited by one it runs): it reserves room for its waits.
    friend class TaskScheduler;
    friend struct detail::NestedAwaiter;
    Handle Release() { return std::exchange(handle_, {}); }
    Handle handle() const { return handle_; }

    Handle handle_;
};

static_assert(sizeof(Task::promise_type) == 24, "keep the promise small: it is in every frame");

namespace detail {

// Records `innermost` as the coroutine of its task that runs or waits.
void SetInnermost(Task::promise_type& innermost);

// Checked at once and then once a frame until poll(arg) holds.
struct FrameAwaiter {
    PollFn poll = nullptr;
    const void* arg = nullptr;
    std::coroutine_handle<> handle;  // the waiting coroutine, set when it suspends
    bool await_ready() const { return poll(arg); }
    void await_suspend(Task::Handle h) {
        const TaskLink& link = h.promise().link;
        handle = h;
        link.waits->Push(reinterpret_cast<std::uintptr_t>(this) | FrameWait::kPollTag,
                         &h.promise().pendingWait);
    }
    void await_resume() const noexcept {}
};

struct TimedAwaiter {
    double seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const {
        h.promise().pendingWait = 0;
        QueueTimedWait(h.promise().link, h, seconds, realtime);
    }
    void await_resume() const noexcept {}
};

struct EndOfFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const {
        h.promise().pendingWait = 0;
        QueueEndOfFrameWait(h.promise().link, h);
    }
    void await_resume() const noexcept {}
};

struct NestedAwaiter {
    Task child;
    bool await_ready() const noexcept { return !child.Valid(); }
    std::coroutine_handle<> await_suspend(Task::Handle parent) {
        auto c = child.handle();
        parent.promise().pendingWait = 0;
        c.promise().link = {parent.promise().link.waits, reinterpret_cast<std::uintptr_t>(&parent.promise())};
        SetInnermost(c.promise());
        return c;
    }
    void await_resume() const noexcept {}
};

template <class F>
bool PredicateHolds(const void* p) {
    return static_cast<bool>((*static_cast<const F*>(p))());
}
template <class F>
bool PredicateFails(const void* p) {
    return !static_cast<bool>((*static_cast<const F*>(p))());
}
template <class T>
struct IsWaitUntil : std::false_type {};
template <class F>
struct IsWaitUntil<WaitUntil<F>> : std::true_type {};
template <class T>
struct IsWaitWhile : std::false_type {};
template <class F>
struct IsWaitWhile<WaitWhile<F>> : std::true_type {};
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
        // The cheapest wait: the entry is queued here, where the frame is an offset from the promise,
        // and the task suspends. Nothing reads the buffer the entry goes to before the task is suspended.
        link.waits->Push(reinterpret_cast<std::uintptr_t>(Handle::from_promise(*this).address()),
                         &pendingWait);
        return std::suspend_always{};
    } else if constexpr (std::is_same_v<D, WaitForEndOfFrame>) {
        return detail::EndOfFrameAwaiter{};
    } else if constexpr (std::is_same_v<D, WaitForSeconds>) {
        return detail::TimedAwaiter{a.seconds, false};
    } else if constexpr (std::is_same_v<D, WaitForSecondsRealtime>) {
        return detail::TimedAwaiter{a.seconds, true};
    } else if constexpr (detail::IsWaitUntil<D>::value) {
        return detail::FrameAwaiter{&detail::PredicateHolds<decltype(a.predicate)>, &a.predicate};
    } else if constexpr (detail::IsWaitWhile<D>::value) {
        return detail::FrameAwaiter{&detail::PredicateFails<decltype(a.predicate)>, &a.predicate};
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
        // A wait of another kind would leave the coroutine's pendingWait naming an entry already read.
        static_assert(
            sizeof(D) == 0,
            "a frame task waits on NextFrame, WaitForEndOfFrame, WaitForSeconds(Realtime), WaitUntil, "
            "WaitWhile, a Task, a Coroutine or an object with IsDone()");
    }
}

inline std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (!p.link.IsRoot()) {
        detail::SetInnermost(p.Parent());
        return Handle::from_promise(p.Parent());
    }
    detail::TaskFinished(p.link);
    return std::noop_coroutine();
}

}  // namespace engine
