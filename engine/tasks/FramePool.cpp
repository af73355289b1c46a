#include "engine/tasks/FramePool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_FRAME_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_FRAME_POOL_OFF 1
#endif
#endif

namespace engine::detail {

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kLargest = 512;
constexpr std::size_t kSlab = 64 * 1024;
constexpr std::align_val_t kSlabAlign{64};  // a frame of 64 bytes takes one cache line, not two

struct FreeSlot {
    FreeSlot* next;
};

struct SizeClass {
    FreeSlot* free = nullptr;
    char* bump = nullptr;  // next unused slot of the newest slab
    char* end = nullptr;
};

// Trivially destructible, so a thread's pools need no exit-time teardown (its slabs stay with the process).
struct Pools {
    SizeClass classes[kLargest / kStep + 1];
};
thread_local Pools t_pools;

std::size_t ClassOf(std::size_t size) {
    return (size + kStep - 1) / kStep;
}

}  // namespace

void* AllocateFrame(std::size_t size) {
#ifdef ENGINE_FRAME_POOL_OFF
    return ::operator new(size);
#else
    if (size == 0 || size > kLargest) return ::operator new(size);
    const std::size_t k = ClassOf(size);
    SizeClass& c = t_pools.classes[k];
    if (FreeSlot* s = c.free) {
        c.free = s->next;
        return s;
    }
    const std::size_t slot = k * kStep;
    if (c.bump + slot > c.end) {
        c.bump = static_cast<char*>(::operator new(kSlab, kSlabAlign));
        c.end = c.bump + (kSlab / slot) * slot;
    }
    void* p = c.bump;
    c.bump += slot;
    return p;
#endif
}

void FreeFrame(void* p, std::size_t size) noexcept {
    if (!p) return;
#ifdef ENGINE_FRAME_POOL_OFF
    (void)size;
    ::operator delete(p);
#else
    if (size == 0 || size > kLargest) {
        ::operator delete(p);
        return;
    }
    auto* s = static_cast<FreeSlot*>(p);
    SizeClass& c = t_pools.classes[ClassOf(size)];
    s->next = c.free;
    c.free = s;
#endif
}

}  // namespace engine::detail
