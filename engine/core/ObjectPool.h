#pragma once
// Storage for game objects and components: fixed-size slots carved from 64 KiB slabs, one free list per
// size (16-byte steps up to 512 bytes; larger requests go to the global allocator). Objects of one kind
// made one after another lie next to each other, so the frame lists and activation walks, which visit
// them in creation order, read memory in a stream rather than hop across everything else the heap holds.
// Slabs live for the process. Thread-safe (one lock). Under AddressSanitizer the global allocator is used,
// so that every slot keeps its own poisoning.
#include <cstddef>

namespace engine::detail {

void* PoolAllocate(std::size_t size);
void PoolFree(void* p, std::size_t size) noexcept;

}  // namespace engine::detail
