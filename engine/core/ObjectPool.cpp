#include "engine/core/ObjectPool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_POOL_OFF 1
#endif
#endif

namespace engine::detail {

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kLargest = 512;
constexpr std::size_t kSlab = 64 * 1024;
constexpr std::align_val_t kSlabAlign{64};  // slots whose size is a multiple of 64 are line-aligned

struct FreeSlot {
    FreeSlot* next;
};

struct SizeClass {
    FreeSlot* free = nullptr;
    char* bump = nullptr;  // next unused slot of the newest slab
    char* end = nullptr;
};

struct Pool {
    std::mutex mutex;
    SizeClass classes[kLargest / kStep + 1];
};

Pool& ThePool() {
    static Pool* pool = new Pool;  // never destroyed: objects may be freed during static destruction
    return *pool;
}

std::size_t ClassOf(std::size_t size) {
    return (size + kStep - 1) / kStep;
}

}  // namespace

void* PoolAllocate(std::size_t size) {
#ifdef ENGINE_POOL_OFF
    return ::operator new(size, kSlabAlign);
#else
    if (size == 0 || size > kLargest) return ::operator new(size, kSlabAlign);
    const std::size_t k = ClassOf(size);
    const std::size_t slot = k * kStep;
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[k];
    if (FreeSlot* s = c.free) {
        c.free = s->next;
        return s;
    }
    if (c.bump + slot > c.end) {
        c.bump = static_cast<char*>(::operator new(kSlab, kSlabAlign));
        c.end = c.bump + (kSlab / slot) * slot;
    }
    void* p = c.bump;
    c.bump += slot;
    return p;
#endif
}

void PoolFree(void* p, std::size_t size) noexcept {
    if (!p) return;
#ifdef ENGINE_POOL_OFF
    (void)size;
    ::operator delete(p, kSlabAlign);
#else
    if (size == 0 || size > kLargest) {
        ::operator delete(p, kSlabAlign);
        return;
    }
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[ClassOf(size)];
    auto* s = static_cast<FreeSlot*>(p);
    s->next = c.free;
    c.free = s;
#endif
}

}  // namespace engine::detail
