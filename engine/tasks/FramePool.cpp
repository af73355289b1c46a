#include "engine/tasks/FramePool.h"

#include "engine/memory/SizeClassSlabs.h"

namespace engine::detail {

namespace {

// A frame of 64 bytes takes one cache line, not two. The thread's slabs stay with the process.
thread_local SizeClassSlabs t_frames;

}  // namespace

void* AllocateFrame(std::size_t size) {
#ifndef ENGINE_SLABS_OFF
    if (SizeClassSlabs::Fits(size)) return t_frames.Allocate(size);
#endif
    return ::operator new(size);
}

void FreeFrame(void* p, std::size_t size) noexcept {
    if (!p) return;
#ifndef ENGINE_SLABS_OFF
    if (SizeClassSlabs::Fits(size)) {
        t_frames.Free(p, size);
        return;
    }
#endif
    ::operator delete(p);
}

}  // namespace engine::detail
