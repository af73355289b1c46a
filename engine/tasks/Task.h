#pragma once
// Frame tasks on C++20 coroutines. A `Task` is a lazily started coroutine; `Component::StartCoroutine`
// runs it at once, in the same frame, up to its first wait, and from then on the world's TaskScheduler
// resumes it. Inside a task, `co_await` takes:
//   NextFrame{}            resume in the next frame's task phase
//   WaitForSeconds{s}      scaled time; WaitForSecondsRealtime{s} unscaled
//   WaitForEndOfFrame{}    resume at the end of this frame
//   WaitUntil{pred}        / WaitWhile{pred}, checked once a frame
//   any object with `bool IsDone() const` (content handles, HTTP operations, scene loads), checked once a
//   frame another Task           runs it nested, here and now, and resumes when it has ended a Coroutine (a
//   task started on some component) resumes when that task has ended
// The task belongs to the component that started it: it ends, destroyed, when its owner is destroyed or
// its owner's object is deactivated; disabling the component alone does not end it. Main thread only.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

class Task;

namespace detail {

enum class WaitKind : std::uint8_t { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Until, Finished };

struct TaskRecord {
    std::coroutine_handle<> root;  // owned: destroying it destroys the whole nested chain
    std::coroutine_handle<> leaf;  // the innermost suspended coroutine, resumed next
    void* owner = nullptr;         // opaque: the component that started it
    WaitKind wait = WaitKind::None;
    std::int64_t waitFrame = 0;       // frame in which the wait began
    std::uint64_t waitSeq = 0;        // global order of waits, so a phase never resumes a wait it created
    double until = 0;                 // Seconds / RealSeconds
    std::function<bool()> predicate;  // Until
    bool running = false;
    bool finished = false;
    bool cancelled = false;
};

void BeginWait(TaskRecord* record, std::coroutine_handle<> leaf, WaitKind kind, double seconds = 0,
               std::function<bool()> predicate = {});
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
    bool Running() const;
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

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) {
        BeginWait(h.promise().record, h, kind, seconds, std::move(predicate));
    }
    void await_resume() const noexcept {}
};

struct ReadyUntilAwaiter {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Task::Handle h) {
        BeginWait(h.promise().record, h, WaitKind::Until, 0, std::move(predicate));
    }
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

bool CoroutineRunning(const Coroutine& c);

}  // namespace detail

template <class A>
decltype(auto) Task::promise_type::await_transform(A&& a) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, NextFrame>) {
        return detail::WaitAwaiter{detail::WaitKind::NextFrame};
    } else if constexpr (std::is_same_v<D, WaitForEndOfFrame>) {
        return detail::WaitAwaiter{detail::WaitKind::EndOfFrame};
    } else if constexpr (std::is_same_v<D, WaitForSeconds>) {
        return detail::WaitAwaiter{detail::WaitKind::Seconds, a.seconds};
    } else if constexpr (std::is_same_v<D, WaitForSecondsRealtime>) {
        return detail::WaitAwaiter{detail::WaitKind::RealSeconds, a.seconds};
    } else if constexpr (std::is_same_v<D, WaitUntil>) {
        return detail::ReadyUntilAwaiter{a.predicate};
    } else if constexpr (std::is_same_v<D, WaitWhile>) {
        auto p = a.predicate;
        return detail::ReadyUntilAwaiter{[p] { return !p(); }};
    } else if constexpr (std::is_same_v<D, Task>) {
        static_assert(std::is_rvalue_reference_v<A&&>,
                      "co_await a Task by value: co_await Sub() or std::move(t)");
        return detail::NestedAwaiter{std::forward<A>(a)};
    } else if constexpr (std::is_same_v<D, Coroutine>) {
        Coroutine c = a;
        return detail::ReadyUntilAwaiter{[c] { return !detail::CoroutineRunning(c); }};
    } else if constexpr (PolledOperation<D>) {
        static_assert(std::is_lvalue_reference_v<A&&>,
                      "keep the operation in a variable and co_await the variable, so it outlives the wait");
        const D* op = &a;
        return detail::ReadyUntilAwaiter{[op] { return op->IsDone(); }};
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
    if (p.record) p.record->finished = true;
    return std::noop_coroutine();
}

}  // namespace engine
