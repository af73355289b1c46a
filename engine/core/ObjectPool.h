#pragma once
// Storage for game objects and components: fixed-size slots carved from 64 KiB slabs, one free list per
// size (16-byte steps up to 512 bytes; larger requests go to the global allocator). Objects of one kind
// made one after another lie next to each other, so the frame lists and activation walks, which visit
// them in creation order, read memory in a stream rather than hop across everything else the heap holds.
// Slabs live for the process. Thread-safe (one lock). Under AddressSanitizer the global allocator is used,
// so that every slot keeps its own poisoning.
#include <cstddef>
#include <new>

namespace engine::detail {

void* PoolAllocate(std::size_t size);
void PoolFree(void* p, std::size_t size) noexcept;

// A base that gives a class, and every class derived from it, storage from the pool. Deletion through a base
// pointer reaches these with the dynamic type's size, since the classes using it have virtual destructors.
struct PooledStorage {
    static void* operator new(std::size_t size) { return PoolAllocate(size); }
    static void* operator new(std::size_t size, std::align_val_t align) {
        return static_cast<std::size_t>(align) <= 64 ? PoolAllocate(size) : ::operator new(size, align);
    }
    static void operator delete(void* p, std::size_t size) noexcept { PoolFree(p, size); }
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
        if (static_cast<std::size_t>(align) <= 64) {
            PoolFree(p, size);
        } else {
            ::operator delete(p, align);
        }
    }
};

}  // namespace engine::detail
