#pragma once
// Storage for the coroutine frames of frame tasks: fixed-size slots carved from 64 KiB slabs, one free
// list per size (16-byte steps up to 512 bytes; larger frames go to the global allocator). The frames of
// tasks started one after another lie next to each other, so a resume pass, which visits the waits in the
// order they began, reads the frames as a stream instead of hopping across the heap. Each thread has pools
// of its own (tasks run on the thread of their world), so nothing is locked; a slot freed on another thread
// joins that thread's free list. Slabs live for the process. Under AddressSanitizer the global allocator is
// used, so that every frame keeps its own poisoning.
#include <cstddef>

namespace engine::detail {

void* AllocateFrame(std::size_t size);
void FreeFrame(void* p, std::size_t size) noexcept;

}  // namespace engine::detail
