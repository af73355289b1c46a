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

namespace detail {

// The task's slot, from the root coroutine of its nested chain (chains are a few coroutines deep).
static std::uint32_t SlotOf(TaskLink link) {
    while (!link.IsRoot()) link = reinterpret_cast<const Task::promise_type*>(link.chain)->link;
    return link.RootSlot();
}

void QueueTimedWait(const TaskLink& link, std::coroutine_handle<> h, double seconds, bool realtime) {
    TaskScheduler& s = *link.waits->scheduler;
    const std::uint32_t slot = SlotOf(link);
    if (s.slots_[slot].ended) return;  // a stopped task that ran on: nothing resumes it
    const FrameClock& clock = *s.clock_;
    s.slots_[slot].timed = realtime ? 2 : 1;
    PushHeap(realtime ? s.realSeconds_ : s.seconds_,
             TaskScheduler::TimedWait{(realtime ? clock.realtime : clock.time) + seconds, ++s.seq_, h,
                                      clock.frame, slot, s.generation_[slot]});
}

void QueueEndOfFrameWait(const TaskLink& link, std::coroutine_handle<> h) {
    TaskScheduler& s = *link.waits->scheduler;
    const std::uint32_t slot = SlotOf(link);
    if (s.slots_[slot].ended) return;
    s.endOfFrame_.push_back({h, slot, s.generation_[slot]});
}

void TaskFinished(const TaskLink& link) {
    TaskScheduler& s = *link.waits->scheduler;
    const std::uint32_t slot = link.RootSlot();
    if (!s.slots_[slot].ended) s.End(slot);  // a stopped task that ran on stays stopped
}

void SetInnermost(Task::promise_type& innermost) {
    innermost.link.waits->scheduler->slots_[SlotOf(innermost.link)].innermost = &innermost;
}

// Where the coroutine waiting on a live entry keeps the entry's place.
static std::uintptr_t* PendingOf(FrameWait w) {
    const std::coroutine_handle<> h = w.IsPoll() ? w.Poll()->handle : w.Handle();
    return &Task::Handle::from_address(h.address()).promise().pendingWait;
}

void FrameWaits::Grow(std::size_t room) {
    const std::size_t kept = size();
    std::size_t grown = capacity == 0 ? 64 : capacity * 2;
    while (grown < kept + room) grown *= 2;
    auto bigger = std::make_unique<FrameWait[]>(grown);
    std::copy(data.get(), next, bigger.get());
    data = std::move(bigger);
    capacity = grown;
    next = data.get() + kept;
    limit = data.get() + capacity;
    for (FrameWait* p = data.get(); p != next; ++p) {  // the waiting tasks follow their entries
        if (!p->IsEnded()) *PendingOf(*p) = reinterpret_cast<std::uintptr_t>(p);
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

}  // namespace detail

TaskScheduler::TaskScheduler() : generations_(std::make_shared<std::vector<std::uint32_t>>()) {
    frameWaits_.scheduler = this;
}

TaskScheduler::~TaskScheduler() {
    ++depth_;  // nothing is collected while the frames go; index loop: a frame's RAII may start a task
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (auto root = std::exchange(slots_[i].root, {})) root.destroy();
    }
}

TaskScheduler* TaskScheduler::Current() {
    return g_current;
}

// An owner's tasks and its invokes are two lists threaded through their records (prevOwned / nextOwned),
// headed in the owner's entry, which goes once both lists are empty.
template <class Record>
void TaskScheduler::LinkOwned(std::vector<Record>& records, std::uint32_t slot, std::uint32_t Owned::*head) {
    Record& r = records[slot];
    Owned& o = owners_[r.owner];
    r.prevOwned = kNone;
    r.nextOwned = o.*head;
    if (o.*head != kNone) records[o.*head].prevOwned = slot;
    o.*head = slot;
}

template <class Record>
void TaskScheduler::UnlinkOwned(std::vector<Record>& records, std::uint32_t slot, std::uint32_t Owned::*head,
                                std::uint32_t Owned::*other) {
    Record& r = records[slot];
    if (r.prevOwned != kNone) {
        records[r.prevOwned].nextOwned = r.nextOwned;
    } else if (const auto it = owners_.find(r.owner); it != owners_.end() && it->second.*head == slot) {
        it->second.*head = r.nextOwned;
        if (r.nextOwned == kNone && it->second.*other == kNone) owners_.erase(it);
    }
    if (r.nextOwned != kNone) records[r.nextOwned].prevOwned = r.prevOwned;
    r.prevOwned = r.nextOwned = kNone;
    r.owner = nullptr;
}

Coroutine TaskScheduler::Start(void* owner, Task task) {
    if (!task.Valid()) return {};
    std::uint32_t slot;
    if (freeSlots_.empty()) {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        generations_->push_back(0);
        generation_ = generations_->data();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    const std::uint32_t generation = generation_[slot];
    auto handle = task.Release();
    handle.promise().link = {&frameWaits_, detail::TaskLink::Root(slot)};
    Slot& s = slots_[slot];
    s.root = handle;
    s.innermost = &handle.promise();
    s.ended = false;
    s.owner = owner;
    s.timed = 0;
    LinkOwned(slots_, slot, &Owned::tasks);
    ++running_;

    Coroutine result(generations_, slot, generation);
    {
        CurrentGuard guard(this);
        ++depth_;
        ResumeOne(handle);  // at once, up to its first wait
        --depth_;
    }
    if (depth_ == 0) Collect();
    return result;
}

void TaskScheduler::Stop(const Coroutine& coroutine) {
    if (coroutine.generations_.lock() != generations_) return;  // not one of ours, or its world is gone
    if (coroutine.slot_ < slots_.size() && Live(coroutine.slot_, coroutine.generation_)) End(coroutine.slot_);
}

void TaskScheduler::StopAll(const void* owner) {
    const auto it = owners_.find(owner);
    if (it == owners_.end() || it->second.tasks == kNone) return;
    std::uint32_t slot = it->second.tasks;
    while (slot != kNone) {
        const std::uint32_t next = slots_[slot].nextOwned;
        End(slot);  // may forget the owner
        slot = next;
    }
    if (depth_ == 0) Collect();
}

// The task ends now (its generation moves on, so its waits go stale); its frames go at the next Collect.
void TaskScheduler::End(std::uint32_t slot) {
    ++generation_[slot];
    ForgetFrameWait(slot);
    --running_;
    UnlinkOwned(slots_, slot, &Owned::tasks, &Owned::invokes);
    Slot& s = slots_[slot];
    if (s.timed != 0) ++(s.timed == 1 ? staleSeconds_ : staleRealSeconds_);
    s.timed = 0;
    s.ended = true;
    ended_.push_back(slot);
}

void TaskScheduler::ForgetFrameWait(std::uint32_t slot) {
    if (!slots_[slot].root) return;
    std::uintptr_t& pending = slots_[slot].innermost->pendingWait;
    if (pending == 0) return;
    reinterpret_cast<detail::FrameWait*>(pending)->target = detail::FrameWait::Ended();
    pending = 0;
}

void TaskScheduler::Collect() {
    if (depth_ > 0 || collecting_) return;
    collecting_ = true;
    // Index loop: destroying a frame may end or start other tasks.
    for (std::size_t i = 0; i < ended_.size(); ++i) {
        const std::uint32_t slot = ended_[i];
        ForgetFrameWait(slot);  // a stopped task that ran on may have waited again
        auto root = std::exchange(slots_[slot].root, {});
        freeSlots_.push_back(slot);  // its generation has moved on: nothing refers to the old task
        if (root) root.destroy();    // RAII in the frames releases what the task held (requests abort)
    }
    ended_.clear();
    collecting_ = false;
}

void TaskScheduler::ResumeFrameWaits() {
    detail::FrameWaits& waits = frameWaits_;
    const std::size_t due = waits.split;  // those from there on began in this frame (in its updates, say)
    if (due == 0) return;
    // The pass reads the due waits from what becomes the spare buffer; the waits begun in this frame
    // before it go first into the other, as they began before any the pass begins.
    std::swap(waits.data, waits.spare);
    std::swap(waits.capacity, waits.spareCapacity);
    detail::FrameWait* const begin = waits.spare.get();
    detail::FrameWait* const end = begin + due;
    detail::FrameWait* const begun = waits.next;
    waits.next = waits.data.get();
    waits.limit = waits.next + waits.capacity;
    reserved_ += due;
    waits.Reserve(static_cast<std::size_t>(begun - end) + reserved_);
    for (const detail::FrameWait* p = end; p != begun; ++p) {
        if (!p->IsEnded()) waits.Push(p->target, detail::PendingOf(*p));
    }
    {
        CurrentGuard guard(this);
        ++depth_;
        // Unrolled, so the loop's own branch is taken once in four resumes: on a core shared with another
        // thread, taken branches are what a resume pass spends its time on.
#pragma GCC unroll 4
        for (const detail::FrameWait* p = begin; p != end; ++p) {
            const detail::FrameWait w = *p;
            if (w.IsPoll()) [[unlikely]] {
                ResumeIfDue(w);
            } else {
                w.Handle().resume();  // an ended task's entry resumes the no-op coroutine
            }
        }
        --depth_;
    }
    reserved_ -= due;
    waits.split = waits.size();
    Collect();
}

// Out of line, so that the pass keeps no entry's fields across the resume of a plain wait.
__attribute__((noinline)) void TaskScheduler::ResumeIfDue(detail::FrameWait w) {
    const detail::FrameAwaiter* a = w.Poll();
    std::uintptr_t* pending = detail::PendingOf(w);
    const bool done = a->poll(a->arg);
    if (*pending == 0) return;  // the poll ended its own task (stopped it, or deactivated its object)
    if (done) {
        *pending = 0;
        a->handle.resume();  // room for its next wait is reserved with the pass's
    } else {
        frameWaits_.Push(w.target, pending);  // in place of the one it would have begun
    }
}

void TaskScheduler::ResumeTimed(std::vector<TimedWait>& heap, std::size_t& stale, double now) {
    if (WorthSweeping(stale, heap.size())) {
        std::erase_if(heap, [this](const TimedWait& w) { return !Live(w.slot, w.generation); });
        std::make_heap(heap.begin(), heap.end(), Later<TimedWait>);
        stale = 0;
    }
    const std::int64_t frame = clock_->frame;
    while (!heap.empty() && heap.front().until <= now) {
        const TimedWait w = PopHeap(heap);
        if (!Live(w.slot, w.generation)) {
            if (stale > 0) --stale;
            continue;
        }
        if (w.frame >= frame) {
            timedLater_.push_back(w);  // began in this frame: due from the next one on
            continue;
        }
        slots_[w.slot].timed = 0;
        ResumeOne(w.handle);
    }
    for (const TimedWait& w : timedLater_) PushHeap(heap, w);
    timedLater_.clear();
}

void TaskScheduler::ResumeTimedWaits() {
    {
        CurrentGuard guard(this);
        ++depth_;
        ResumeTimed(seconds_, staleSeconds_, clock_->time);
        ResumeTimed(realSeconds_, staleRealSeconds_, clock_->realtime);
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
            if (staleInvokes_ > 0) --staleInvokes_;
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
    endingFrame_.swap(endOfFrame_);  // waits begun from here on go to the next frame's end
    {
        CurrentGuard guard(this);
        ++depth_;
        for (const EndOfFrameWait& w : endingFrame_) {
            if (Live(w.slot, w.generation)) ResumeOne(w.handle);
        }
        --depth_;
    }
    endingFrame_.clear();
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
    LinkOwned(invokes_, slot, &Owned::invokes);
    PushHeap(dueInvokes_, DueInvoke{i.due, ++seq_, slot, i.generation});
}

// Frees a live invoke's slot; its heap entry goes stale.
void TaskScheduler::FreeInvoke(std::uint32_t slot) {
    UnlinkOwned(invokes_, slot, &Owned::invokes, &Owned::tasks);
    InvokeRecord& i = invokes_[slot];
    i.live = false;
    ++i.generation;
    freeInvokes_.push_back(slot);
    ++staleInvokes_;
}

void TaskScheduler::CancelInvoke(const void* owner, std::string_view method) {
    const auto it = owners_.find(owner);
    if (it == owners_.end()) return;
    for (std::uint32_t s = it->second.invokes; s != kNone;) {
        const std::uint32_t next = invokes_[s].nextOwned;
        if (method.empty() || invokes_[s].method == method) FreeInvoke(s);  // may forget the owner
        s = next;
    }
}

bool TaskScheduler::IsInvoking(const void* owner, std::string_view method) const {
    const auto it = owners_.find(owner);
    if (it == owners_.end()) return false;
    for (std::uint32_t s = it->second.invokes; s != kNone; s = invokes_[s].nextOwned) {
        if (invokes_[s].method == method) return true;
    }
    return false;
}

}  // namespace engine
