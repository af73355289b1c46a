/*
 * Serves small requests from slabs behind one mutex and the rest from the global aligned
 * allocator, with the size alone deciding the route.
 */
#include "engine/core/ObjectPool.h"

#include <mutex>

#include "engine/memory/SizeClassSlabs.h"

namespace engine::detail {

namespace {

struct Pool {
    std::mutex mutex;
    SizeClassSlabs slabs;
};

Pool& ThePool() {
    static Pool* pool = new Pool;  // never destroyed: objects may be freed during static destruction
    return *pool;
}

}  // namespace

void* PoolAllocate(std::size_t size) {
#ifndef ENGINE_SLABS_OFF
    if (SizeClassSlabs::Fits(size)) {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        return pool.slabs.Allocate(size);
    }
#endif
    return ::operator new(size, SizeClassSlabs::kAlign);
}

// The size must be the one given to PoolAllocate: it picks the route again and is passed to the
// slabs, so another value could hand memory to the wrong allocator.
void PoolFree(void* p, std::size_t size) noexcept {
    if (!p) return;
#ifndef ENGINE_SLABS_OFF
    if (SizeClassSlabs::Fits(size)) {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        pool.slabs.Free(p, size);
        return;
    }
#endif
    ::operator delete(p, SizeClassSlabs::kAlign);
}

}  // namespace engine::detail
