#pragma once
// Fixed-size slots carved from 64 KiB slabs, one free list per size (16-byte steps up to 512 bytes): what is
// allocated one after another lies next to each other. Slabs are never given back (they live for the
// process). Not thread-safe: an owner locks it or keeps one per thread. Constant-initialised and trivially
// destructible, so it can be a static or thread_local with no start-up or exit-time work.
#include <cstddef>
#include <new>

// Under AddressSanitizer the pools built on this give every request to the global allocator, so that each
// keeps its own poisoning.
#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_SLABS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_SLABS_OFF 1
#endif
#endif

namespace engine::detail {

class SizeClassSlabs {
public:
    static constexpr std::size_t kLargest = 512;
    static constexpr std::align_val_t kAlign{64};  // slots whose size is a multiple of 64 are line-aligned

    static bool Fits(std::size_t size) { return size != 0 && size <= kLargest; }

    // `size` must fit.
    void* Allocate(std::size_t size) {
        const std::size_t k = ClassOf(size);
        SizeClass& c = classes_[k];
        if (FreeSlot* s = c.free) {
            c.free = s->next;
            return s;
        }
        const std::size_t slot = k * kStep;
        if (c.bump + slot > c.end) {
            c.bump = static_cast<char*>(::operator new(kSlab, kAlign));
            c.end = c.bump + (kSlab / slot) * slot;
        }
        void* p = c.bump;
        c.bump += slot;
        return p;
    }
    // `p` came from Allocate with the same size.
    void Free(void* p, std::size_t size) noexcept {
        auto* s = static_cast<FreeSlot*>(p);
        SizeClass& c = classes_[ClassOf(size)];
        s->next = c.free;
        c.free = s;
    }

private:
    static constexpr std::size_t kStep = 16;
    static constexpr std::size_t kSlab = 64 * 1024;

    struct FreeSlot {
        FreeSlot* next;
    };
    struct SizeClass {
        FreeSlot* free = nullptr;
        char* bump = nullptr;  // next unused slot of the newest slab
        char* end = nullptr;
    };
    static std::size_t ClassOf(std::size_t size) { return (size + kStep - 1) / kStep; }

    SizeClass classes_[kLargest / kStep + 1];
};

}  // namespace engine::detail
