#include "engine/tasks/TaskScheduler.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/log/Log.h"

namespace engine {

namespace {
thread_local TaskScheduler* g_current = nullptr;

struct CurrentGuard {
    TaskScheduler* previous;
    explicit CurrentGuard(TaskScheduler* s) : previous(g_current) { g_current = s; }
    ~CurrentGuard() { g_current = previous; }
};

}  // namespace

namespace detail {

void BeginWait(TaskRecord* record, std::coroutine_handle<> leaf, WaitKind kind, double seconds,
               std::function<bool()> predicate) {
    if (!record) return;  // a task awaited outside the scheduler: nothing will resume it
    TaskScheduler* s = TaskScheduler::Current();
    record->leaf = leaf;
    record->wait = kind;
    record->predicate = std::move(predicate);
    if (s) {
        record->waitFrame = s->clock().frame;
        record->waitSeq = s->NextWaitSeq();
        if (kind == WaitKind::Seconds) record->until = s->clock().time + seconds;
        if (kind == WaitKind::RealSeconds) record->until = s->clock().realtime + seconds;
    }
}

void LogTaskException() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Unhandled exception in a frame task: ") + e.what());
    } catch (...) {
        Log::Error("Unhandled exception in a frame task");
    }
}

bool CoroutineRunning(const Coroutine& c) {
    return c.Running();
}

}  // namespace detail

bool Coroutine::Running() const {
    auto r = record_.lock();
    return r && !r->finished && !r->cancelled;
}

TaskScheduler::TaskScheduler() = default;

TaskScheduler::~TaskScheduler() {
    for (auto& r : tasks_) {
        if (r->root) r->root.destroy();
    }
}

TaskScheduler* TaskScheduler::Current() {
    return g_current;
}

Coroutine TaskScheduler::Start(void* owner, Task task) {
    if (!task.Valid()) return {};
    auto record = std::make_shared<detail::TaskRecord>();
    auto handle = task.Release();
    handle.promise().record = record.get();
    record->root = handle;
    record->leaf = handle;
    record->owner = owner;
    tasks_.push_back(record);
    Coroutine result(record);
    Resume(*record);
    if (depth_ == 0) Collect();
    return result;
}

void TaskScheduler::Stop(const Coroutine& coroutine) {
    if (auto r = coroutine.record().lock()) {
        r->cancelled = true;
        dirty_ = true;
    }
}

void TaskScheduler::StopAll(const void* owner) {
    for (auto& r : tasks_) {
        if (r->owner == owner) {
            r->cancelled = true;
            dirty_ = true;
        }
    }
    if (depth_ == 0) Collect();
}

void TaskScheduler::Invoke(void* owner, std::string_view method, float delay, float repeat) {
    invokes_.push_back(InvokeRecord{owner, std::string(method), clock_->time + delay, repeat, clock_->frame});
}

void TaskScheduler::CancelInvoke(const void* owner, std::string_view method) {
    for (auto& i : invokes_) {
        if (i.owner == owner && (method.empty() || i.method == method)) i.cancelled = true;
    }
}

bool TaskScheduler::IsInvoking(const void* owner, std::string_view method) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const InvokeRecord& i) {
        return !i.cancelled && i.owner == owner && i.method == method;
    });
}

void TaskScheduler::Resume(detail::TaskRecord& r) {
    if (r.finished || r.cancelled || !r.leaf) return;
    CurrentGuard guard(this);
    ++depth_;
    r.wait = detail::WaitKind::None;
    if (r.predicate) r.predicate = nullptr;
    r.running = true;
    r.leaf.resume();
    r.running = false;
    --depth_;
    if (r.finished || r.cancelled) dirty_ = true;
}

template <class Pred>
void TaskScheduler::RunPhase(Pred due) {
    const std::uint64_t phaseSeq = waitSeq_;
    CurrentGuard guard(this);
    // Records are collected only after the phase (depth_ holds Collect off, whatever a predicate or a
    // task stops), so a plain pointer is enough. Index loop: tasks started during the phase are appended
    // and skipped by the sequence test.
    ++depth_;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        detail::TaskRecord& r = *tasks_[i];
        if (r.finished || r.cancelled || r.running) continue;
        if (r.waitSeq > phaseSeq || !due(r)) continue;
        Resume(r);
    }
    --depth_;
    Collect();
}

void TaskScheduler::ResumeFrameWaits() {
    const auto frame = clock_->frame;
    RunPhase([frame](detail::TaskRecord& r) {
        switch (r.wait) {
            case detail::WaitKind::NextFrame:
                return r.waitFrame < frame;
            case detail::WaitKind::Until:
                return r.waitFrame < frame && (!r.predicate || r.predicate());
            default:
                return false;
        }
    });
}

void TaskScheduler::ResumeTimedWaits() {
    const auto frame = clock_->frame;
    const double time = clock_->time, real = clock_->realtime;
    RunPhase([=](detail::TaskRecord& r) {
        if (r.waitFrame >= frame) return false;
        if (r.wait == detail::WaitKind::Seconds) return time >= r.until;
        if (r.wait == detail::WaitKind::RealSeconds) return real >= r.until;
        return false;
    });

    // Invokes: index loop, since an invoked method may schedule more.
    const size_t count = invokes_.size();
    for (size_t i = 0; i < count; ++i) {
        if (invokes_[i].cancelled) continue;
        if (invokes_[i].frame >= frame || time < invokes_[i].due) continue;
        void* owner = invokes_[i].owner;
        std::string method = invokes_[i].method;
        if (invokes_[i].repeat > 0) {
            invokes_[i].due += invokes_[i].repeat;
        } else {
            invokes_[i].cancelled = true;
        }
        // An invoke due while its owner may not run is dropped, as a disabled caller's would be.
        if (ownerCheck_ && !ownerCheck_(owner)) continue;
        if (invokeCall_) invokeCall_(owner, method);
    }
    std::erase_if(invokes_, [](const InvokeRecord& i) { return i.cancelled; });
}

void TaskScheduler::ResumeEndOfFrame() {
    RunPhase([](detail::TaskRecord& r) { return r.wait == detail::WaitKind::EndOfFrame; });
}

void TaskScheduler::Collect() {
    if (!dirty_ || depth_ > 0) return;
    dirty_ = false;
    auto dead = std::stable_partition(tasks_.begin(), tasks_.end(), [](const auto& r) {
        return !(r->finished || r->cancelled) || r->running;
    });
    std::vector<std::shared_ptr<detail::TaskRecord>> doomed(std::make_move_iterator(dead),
                                                            std::make_move_iterator(tasks_.end()));
    tasks_.erase(dead, tasks_.end());
    for (auto& r : doomed) {
        r->finished = r->finished || !r->cancelled;
        r->cancelled = r->cancelled;
        if (r->root) {
            auto root = std::exchange(r->root, {});
            r->leaf = {};
            root.destroy();  // RAII in the frames releases what the task held (requests abort)
        }
    }
}

size_t TaskScheduler::TaskCount() const {
    return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(),
                                             [](const auto& r) { return !r->finished && !r->cancelled; }));
}

size_t TaskScheduler::WaitingCount() const {
    return TaskCount();
}

}  // namespace engine
