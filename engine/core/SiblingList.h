#pragma once
// The ordered objects of one level of the hierarchy: a parent's children or a scene's roots. Each object
// keeps its slot, so leaving costs O(1): the slot becomes a hole (or the list just shrinks at either end),
// and holes are closed before an index is next read, or once they outnumber the objects. Reading by index
// costs O(1) while no hole lies before it. A walk (Walk) may run hooks that add or remove siblings: it
// skips the ones removed, meets the ones added, and holds compaction off until it ends. Each slot carries a
// few tag bits beside its pointer (objects are aligned, so the low bits are free) for the owner's use; they
// move with the slot.
// Main thread only, like the objects it lists.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class GameObject;

class SiblingList {
public:
    static constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};
    static constexpr std::uintptr_t kTagMask = 7;

    size_t size() const { return items_.size() - begin_ - holes_; }
    bool empty() const { return size() == 0; }
    // No slots at all (reads less than empty(): what a walk over many leaves asks).
    bool NoSlots() const { return items_.empty(); }

    void PushBack(GameObject* go);
    // Inserts at a live index (clamped to the end); O(n).
    void Insert(size_t index, GameObject* go);
    // O(1). Does nothing for an object that is not in this list.
    void Remove(GameObject* go);
    bool Contains(const GameObject* go) const;
    // Forgets every entry without touching the objects (they are gone: a dying parent's children).
    void Clear();

    // The tag bits of a listed object's slot (0 when it was listed).
    unsigned TagOf(std::uint32_t slot) const { return static_cast<unsigned>(items_[slot] & kTagMask); }
    void SetTag(std::uint32_t slot, unsigned tag) { items_[slot] = (items_[slot] & ~kTagMask) | tag; }

    // The live object at `index`, null past the end.
    GameObject* At(size_t index) const;
    // The live index of a listed object.
    size_t IndexOf(const GameObject* go) const;

    // Iterates the live objects in order; removal during the walk is safe, additions are visited.
    class Walk {
    public:
        explicit Walk(const SiblingList& list) : list_(&list) { ++list.walks_; }
        Walk(const Walk& o) : list_(o.list_) { ++list_->walks_; }
        Walk& operator=(const Walk&) = delete;
        ~Walk() { --list_->walks_; }

        struct Iterator {
            const SiblingList* list;
            size_t i;
            GameObject* operator*() const { return ObjectIn(list->items_[i]); }
            Iterator& operator++() {
                ++i;
                list->SkipHoles(i);
                // A walk over many siblings waits on memory: ask for the ones a few steps ahead now.
                if (i + kPrefetchAhead < list->items_.size())
                    Prefetch(ObjectIn(list->items_[i + kPrefetchAhead]));
                return *this;
            }
            bool operator==(const Iterator& o) const {
                const size_t n = list->items_.size();
                return (i >= n && o.i >= n) || i == o.i;
            }
        };
        Iterator begin() const {
            size_t i = list_->begin_;
            list_->SkipHoles(i);
            return {list_, i};
        }
        Iterator end() const { return {list_, ~size_t{0}}; }

    private:
        const SiblingList* list_;
    };
    Walk walk() const { return Walk(*this); }

    // The live objects in order, as a copy.
    std::vector<GameObject*> ToVector() const;

private:
    friend class GameObject;  // its activation walk reads the slots directly

    static constexpr size_t kPrefetchAhead = 8;
    static GameObject* ObjectIn(std::uintptr_t slot) {
        return reinterpret_cast<GameObject*>(slot & ~kTagMask);
    }
    static std::uintptr_t Entry(GameObject* go) { return reinterpret_cast<std::uintptr_t>(go); }
    static void Prefetch(const GameObject* go) {
        // The hot fields (flags, components, children) sit in an object's second cache line.
        if (go) __builtin_prefetch(reinterpret_cast<const char*>(go) + 64);
    }
    static std::uint32_t& SlotOf(GameObject* go);
    static std::uint32_t SlotOf(const GameObject* go);
    void SkipHoles(size_t& i) const {
        while (i < items_.size() && !items_[i]) ++i;
    }
    // Closes every hole and the gap in front (not while a walk runs).
    void Compact() const;
    void TrimEnds();

    // Live objects in order (tagged), zero holes, unused front [0, begin_).
    mutable std::vector<std::uintptr_t> items_;
    mutable std::uint32_t begin_ = 0;
    mutable std::uint32_t holes_ = 0;            // nulls in [begin_, end)
    mutable std::uint32_t firstHole_ = kNoSlot;  // no hole below this index
    mutable std::uint32_t walks_ = 0;            // walks running: slots must not move
};

}  // namespace engine
