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
    CurrentGuard(const CurrentGuard&) = delete;
    CurrentGuard& operator=(const CurrentGuard&) = delete;
};

// Heap order: the earliest due first, ties in the order they were queued.
template <class Entry>
bool Later(const Entry& a, const Entry& b) {
    if constexpr (requires { a.until; }) {
        return a.until > b.until || (a.until == b.until && a.seq > b.seq);
    } else {
        return a.due > b.due || (a.due == b.due && a.seq > b.seq);
    }
}

template <class Entry>
void PushHeap(std::vector<Entry>& heap, const Entry& e) {
    heap.push_back(e);
    std::push_heap(heap.begin(), heap.end(), Later<Entry>);
}

template <class Entry>
Entry PopHeap(std::vector<Entry>& heap) {
    std::pop_heap(heap.begin(), heap.end(), Later<Entry>);
    Entry e = heap.back();
    heap.pop_back();
    return e;
}

// Stale entries are skipped when they come up; they are swept out only once they outnumber the live ones.
bool WorthSweeping(std::size_t stale, std::size_t size) {
    return stale > 64 && stale * 2 > size;
}

}  // namespace

using detail::TaskRecord;
using detail::TaskState;
using detail::WaitQueue;

namespace detail {

void QueueTimedWait(TaskRecord* r, std::coroutine_handle<> leaf, double seconds, bool realtime) {
    if (!r) return;
    TaskScheduler& s = *r->scheduler;
    r->leaf = leaf;
    r->poll = nullptr;
    r->waitFrame = s.clock_->frame;
    s.PushTimed(*r, (realtime ? s.clock_->realtime : s.clock_->time) + seconds, realtime);
}

void QueueEndOfFrameWait(TaskRecord* r, std::coroutine_handle<> leaf) {
    if (!r) return;
    TaskScheduler& s = *r->scheduler;
    r->leaf = leaf;
    r->poll = nullptr;
    r->waitFrame = s.clock_->frame;
    r->queue = WaitQueue::EndOfFrame;
    s.endOfFrame_.push_back(r);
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

}  // namespace detail

TaskScheduler::TaskScheduler() = default;

TaskScheduler::~TaskScheduler() {
    ++depth_;  // nothing is collected while the frames go; index loop: a frame's RAII may start a task
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (auto root = std::exchange(records_[i]->root, {})) root.destroy();
    }
}

TaskScheduler* TaskScheduler::Current() {
    return g_current;
}

Coroutine TaskScheduler::Start(void* owner, Task task) {
    if (!task.Valid()) return {};
    auto record = std::make_shared<TaskRecord>();
    TaskRecord& r = *record;
    auto handle = task.Release();
    handle.promise().record = &r;
    r.root = handle;
    r.leaf = handle;
    r.frameWaits = &frameWaits_;
    r.scheduler = this;
    r.owner = owner;
    r.index = records_.size();
    records_.push_back(record);
    ++running_;
    LinkOwned(r);
    Coroutine result(record);
    Resume(r);
    if (depth_ == 0) Collect();
    return result;
}

void TaskScheduler::Stop(const Coroutine& coroutine) {
    if (auto r = coroutine.record().lock()) {
        if (r->state == TaskState::Running) End(*r, TaskState::Stopped);
    }
}

void TaskScheduler::StopAll(const void* owner) {
    const auto it = owners_.find(owner);
    if (it == owners_.end() || !it->second.tasks) return;
    TaskRecord* r = std::exchange(it->second.tasks, nullptr);
    if (it->second.invokes == kNoInvoke) owners_.erase(it);
    while (r) {
        TaskRecord* next = std::exchange(r->nextOwned, nullptr);
        r->prevOwned = nullptr;
        r->owner = nullptr;  // unlinked already: End leaves the owner's lists alone
        End(*r, TaskState::Stopped);
        r = next;
    }
    if (depth_ == 0) Collect();
}

void TaskScheduler::End(TaskRecord& r, TaskState state) {
    r.state = state;
    --running_;
    if (r.owner) UnlinkOwned(r);
    if (r.queue == WaitQueue::Seconds) ++deadSeconds_;
    if (r.queue == WaitQueue::RealSeconds) ++deadRealSeconds_;
    ended_.push_back(&r);
}

void TaskScheduler::LinkOwned(TaskRecord& r) {
    Owned& o = owners_[r.owner];
    r.nextOwned = o.tasks;
    if (o.tasks) o.tasks->prevOwned = &r;
    o.tasks = &r;
}

void TaskScheduler::UnlinkOwned(TaskRecord& r) {
    if (r.prevOwned) {
        r.prevOwned->nextOwned = r.nextOwned;
    } else if (const auto it = owners_.find(r.owner); it != owners_.end() && it->second.tasks == &r) {
        it->second.tasks = r.nextOwned;
        if (!r.nextOwned && it->second.invokes == kNoInvoke) owners_.erase(it);
    }
    if (r.nextOwned) r.nextOwned->prevOwned = r.prevOwned;
    r.prevOwned = nullptr;
    r.nextOwned = nullptr;
}

inline void TaskScheduler::AfterResume(TaskRecord& r) {
    if (r.state == TaskState::Finished) [[unlikely]]
        End(r, TaskState::Finished);
}

void TaskScheduler::Resume(TaskRecord& r) {
    CurrentGuard guard(this);
    ++depth_;
    r.leaf.resume();
    --depth_;
    AfterResume(r);
}

// A queue came to a record whose task has ended: its shell goes once its frames are gone too.
void TaskScheduler::Drop(TaskRecord& r) {
    r.queue = WaitQueue::None;
    if (!r.root) Release(r);
}

void TaskScheduler::Release(TaskRecord& r) {
    const std::size_t i = r.index;
    if (i >= records_.size() || records_[i].get() != &r) return;
    if (i + 1 != records_.size()) {
        records_[i] = std::move(records_.back());
        records_[i]->index = i;
    }
    records_.pop_back();  // the record goes; Coroutine handles to it read as ended
}

void TaskScheduler::Collect() {
    if (depth_ > 0 || collecting_) return;
    collecting_ = true;
    // Index loop: destroying a frame may end or start other tasks.
    for (std::size_t i = 0; i < ended_.size(); ++i) {
        TaskRecord* r = ended_[i];
        auto root = std::exchange(r->root, {});
        r->leaf = {};
        if (r->queue == WaitQueue::None) Release(*r);  // else the queue that holds it lets it go
        if (root) root.destroy();  // RAII in the frames releases what the task held (requests abort)
    }
    ended_.clear();
    collecting_ = false;
}

void TaskScheduler::ResumeFrameWaits() {
    const std::int64_t frame = clock_->frame;
    auto& waits = frameWaits_.queue;
    // Waits are queued in the order they began, so those that began in this frame are a tail.
    std::size_t due = waits.size();
    while (due > 0 && waits[due - 1]->waitFrame >= frame) --due;
    if (due == 0) return;
    resuming_.swap(waits);
    waits.assign(resuming_.begin() + static_cast<std::ptrdiff_t>(due), resuming_.end());
    {
        CurrentGuard guard(this);
        ++depth_;
        for (std::size_t i = 0; i < due; ++i) {
            TaskRecord& r = *resuming_[i];
            if (r.state != TaskState::Running) {
                Drop(r);
                continue;
            }
            if (r.poll && !r.poll(r.pollArg)) {
                r.waitFrame = frame;
                waits.push_back(&r);
                continue;
            }
            r.queue = WaitQueue::None;
            r.leaf.resume();
            AfterResume(r);
        }
        --depth_;
    }
    resuming_.clear();
    Collect();
}

void TaskScheduler::PushTimed(TaskRecord& r, double until, bool realtime) {
    r.queue = realtime ? WaitQueue::RealSeconds : WaitQueue::Seconds;
    PushHeap(realtime ? realSeconds_ : seconds_, TimedWait{until, ++seq_, &r});
}

void TaskScheduler::ResumeTimed(std::vector<TimedWait>& heap, std::size_t& dead, double now) {
    if (WorthSweeping(dead, heap.size())) {
        std::erase_if(heap, [this](const TimedWait& w) {
            if (w.record->state == TaskState::Running) return false;
            Drop(*w.record);
            return true;
        });
        std::make_heap(heap.begin(), heap.end(), Later<TimedWait>);
        dead = 0;
    }
    const std::int64_t frame = clock_->frame;
    while (!heap.empty() && heap.front().until <= now) {
        const TimedWait w = PopHeap(heap);
        TaskRecord& r = *w.record;
        if (r.state != TaskState::Running) {
            --dead;
            Drop(r);
            continue;
        }
        if (r.waitFrame >= frame) {
            timedLater_.push_back(w);  // began in this frame: due from the next one on
            continue;
        }
        r.queue = WaitQueue::None;
        r.leaf.resume();
        AfterResume(r);
    }
    for (const TimedWait& w : timedLater_) PushHeap(heap, w);
    timedLater_.clear();
}

void TaskScheduler::ResumeTimedWaits() {
    {
        CurrentGuard guard(this);
        ++depth_;
        ResumeTimed(seconds_, deadSeconds_, clock_->time);
        ResumeTimed(realSeconds_, deadRealSeconds_, clock_->realtime);
        --depth_;
    }
    Collect();

    const std::int64_t frame = clock_->frame;
    const double time = clock_->time;
    if (WorthSweeping(staleInvokes_, dueInvokes_.size())) {
        std::erase_if(dueInvokes_, [this](const DueInvoke& e) {
            const InvokeRecord& i = invokes_[e.slot];
            return !i.live || i.generation != e.generation;
        });
        std::make_heap(dueInvokes_.begin(), dueInvokes_.end(), Later<DueInvoke>);
        staleInvokes_ = 0;
    }
    while (!dueInvokes_.empty() && dueInvokes_.front().due <= time) {
        DueInvoke e = PopHeap(dueInvokes_);
        InvokeRecord& i = invokes_[e.slot];
        if (!i.live || i.generation != e.generation) {
            --staleInvokes_;
            continue;
        }
        if (i.frame >= frame) {
            invokesLater_.push_back(e);
            continue;
        }
        void* owner = i.owner;
        std::string method;
        if (i.repeat > 0) {
            method = i.method;
            i.due += i.repeat;
            e.due = i.due;
            e.seq = ++seq_;
            invokesLater_.push_back(e);  // at most once a frame
        } else {
            method = std::move(i.method);
            FreeInvoke(e.slot);
            --staleInvokes_;  // its one entry is the one taken off the heap
        }
        // An invoke due while its owner may not run is dropped, as a disabled caller's would be.
        if (ownerCheck_ && !ownerCheck_(owner)) continue;
        if (invokeCall_) invokeCall_(owner, method);  // may schedule or cancel invokes
    }
    for (const DueInvoke& e : invokesLater_) PushHeap(dueInvokes_, e);
    invokesLater_.clear();
}

void TaskScheduler::ResumeEndOfFrame() {
    if (endOfFrame_.empty()) return;
    resuming_.swap(endOfFrame_);  // waits begun from here on go to the next frame's end
    {
        CurrentGuard guard(this);
        ++depth_;
        for (TaskRecord* r : resuming_) {
            if (r->state != TaskState::Running) {
                Drop(*r);
                continue;
            }
            r->queue = WaitQueue::None;
            r->leaf.resume();
            AfterResume(*r);
        }
        --depth_;
    }
    resuming_.clear();
    Collect();
}

void TaskScheduler::Invoke(void* owner, std::string_view method, float delay, float repeat) {
    std::uint32_t slot;
    if (freeInvokes_.empty()) {
        slot = static_cast<std::uint32_t>(invokes_.size());
        invokes_.emplace_back();
    } else {
        slot = freeInvokes_.back();
        freeInvokes_.pop_back();
    }
    InvokeRecord& i = invokes_[slot];
    i.owner = owner;
    i.method.assign(method);
    i.due = clock_->time + delay;
    i.repeat = repeat;
    i.frame = clock_->frame;
    i.live = true;
    Owned& o = owners_[owner];
    i.prevOwned = kNoInvoke;
    i.nextOwned = o.invokes;
    if (o.invokes != kNoInvoke) invokes_[o.invokes].prevOwned = slot;
    o.invokes = slot;
    PushHeap(dueInvokes_, DueInvoke{i.due, ++seq_, slot, i.generation});
}

// Frees a live invoke's slot; its heap entry goes stale.
void TaskScheduler::FreeInvoke(std::uint32_t slot) {
    InvokeRecord& i = invokes_[slot];
    if (i.prevOwned != kNoInvoke) {
        invokes_[i.prevOwned].nextOwned = i.nextOwned;
    } else if (const auto it = owners_.find(i.owner); it != owners_.end() && it->second.invokes == slot) {
        it->second.invokes = i.nextOwned;
        if (i.nextOwned == kNoInvoke && !it->second.tasks) owners_.erase(it);
    }
    if (i.nextOwned != kNoInvoke) invokes_[i.nextOwned].prevOwned = i.prevOwned;
    i.prevOwned = i.nextOwned = kNoInvoke;
    i.live = false;
    i.owner = nullptr;
    ++i.generation;
    freeInvokes_.push_back(slot);
    ++staleInvokes_;
}

void TaskScheduler::CancelInvoke(const void* owner, std::string_view method) {
    const auto it = owners_.find(owner);
    if (it == owners_.end()) return;
    for (std::uint32_t s = it->second.invokes; s != kNoInvoke;) {
        const std::uint32_t next = invokes_[s].nextOwned;
        if (method.empty() || invokes_[s].method == method) FreeInvoke(s);  // may forget the owner
        s = next;
    }
}

bool TaskScheduler::IsInvoking(const void* owner, std::string_view method) const {
    const auto it = owners_.find(owner);
    if (it == owners_.end()) return false;
    for (std::uint32_t s = it->second.invokes; s != kNoInvoke; s = invokes_[s].nextOwned) {
        if (invokes_[s].method == method) return true;
    }
    return false;
}

}  // namespace engine
