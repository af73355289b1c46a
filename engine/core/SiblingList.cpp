/*
 * Keeps an ordered list of objects in an array where each object stores its own slot number, so
 * finding or removing one needs no search. Removal writes a null, trims the nulls at both ends and
 * leaves inner ones as holes. Index reads go straight to a slot in front of the first hole and
 * otherwise compact first. While walks_ counts a running walk, compaction is held off and index
 * reads count live entries instead.
 */
#include "engine/core/SiblingList.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
// Holes are closed once they outnumber the objects (and there are a few), so memory and walks stay
// proportional to what is listed.
constexpr std::uint32_t kHoleSlack = 16;
// Alignments are powers of two, so passing means at least 8: a fresh Entry has its three low bits
// clear.
static_assert(alignof(GameObject) > SiblingList::kTagMask, "the tag bits live in the pointer's low bits");
}  // namespace

std::uint32_t& SiblingList::SlotOf(GameObject* go) {
    return go->slot_;
}
std::uint32_t SiblingList::SlotOf(const GameObject* go) {
    return go->slot_;
}

void SiblingList::PushBack(GameObject* go) {
    if (begin_ == items_.size() && walks_ == 0) {
        items_.clear();
        begin_ = 0;
    }
    SlotOf(go) = static_cast<std::uint32_t>(items_.size());
    items_.push_back(Entry(go));
}

void SiblingList::Insert(size_t index, GameObject* go) {
    if (index >= size()) {
        PushBack(go);
        return;
    }
    Compact();  // a no-op while a walk runs: then find the place among the holes
    size_t at = begin_;
    for (size_t live = 0;; ++at) {
        if (items_[at] && live++ == index) break;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Entry(go));
    // Everything from the insertion point on moved up one slot, so the live objects there must
    // learn their new numbers or Contains would miss them.
    for (size_t i = at; i < items_.size(); ++i) {
        if (items_[i]) SlotOf(ObjectIn(items_[i])) = static_cast<std::uint32_t>(i);
    }
    if (firstHole_ != kNoSlot && firstHole_ >= at) ++firstHole_;
}

void SiblingList::Clear() {
    items_.clear();
    begin_ = holes_ = 0;
    firstHole_ = kNoSlot;
}

// The stored number may be stale after Clear or belong to another list, so the entry there must
// point back at this object; kNoSlot fails the bounds test.
bool SiblingList::Contains(const GameObject* go) const {
    const std::uint32_t s = SlotOf(go);
    return s < items_.size() && ObjectIn(items_[s]) == go;
}

void SiblingList::Remove(GameObject* go) {
    if (!Contains(go)) return;
    const std::uint32_t s = SlotOf(go);
    items_[s] = 0;
    SlotOf(go) = kNoSlot;
    ++holes_;
    firstHole_ = std::min(firstHole_, s);
    TrimEnds();
    // Taking 40 objects off the front one by one: after 20, the 20 spent slots do not outnumber
    // the 20 live; the next removal makes it 21 against 19 and compacts.
    if (walks_ == 0 && holes_ + begin_ > kHoleSlack && holes_ + begin_ > size()) Compact();
}

void SiblingList::TrimEnds() {
    while (items_.size() > begin_ && !items_.back()) {
        items_.pop_back();
        --holes_;
    }
    while (begin_ < items_.size() && !items_[begin_]) {
        ++begin_;
        --holes_;
    }
    if (holes_ == 0) {
        firstHole_ = kNoSlot;
    } else if (firstHole_ < begin_) {
        firstHole_ = begin_;  // still a bound: no hole lies in front of it
    }
    // A running walk holds an index into the slots, so restarting at 0 would put new objects
    // behind it.
    if (begin_ == items_.size() && walks_ == 0) {
        items_.clear();
        begin_ = 0;
    }
}

void SiblingList::Compact() const {
    if (walks_ > 0 || (holes_ == 0 && begin_ == 0)) return;
    // Slots in front of the first hole stay where they are when nothing was taken off the front.
    size_t write = begin_ == 0 ? firstHole_ : 0;
    // [A, 0, B, 0, C] has firstHole_ 1: B moves to slot 1, C to slot 2, and the size becomes 3.
    // Copying the whole entry carries the tag along.
    for (size_t read = begin_ == 0 ? firstHole_ : begin_; read < items_.size(); ++read) {
        if (const std::uintptr_t entry = items_[read]) {
            items_[write] = entry;
            SlotOf(ObjectIn(entry)) = static_cast<std::uint32_t>(write);
            ++write;
        }
    }
    items_.resize(write);
    begin_ = 0;
    holes_ = 0;
    firstHole_ = kNoSlot;
}

GameObject* SiblingList::At(size_t index) const {
    if (index >= size()) return nullptr;
    if (holes_ == 0 || begin_ + index < firstHole_) return ObjectIn(items_[begin_ + index]);
    Compact();
    if (holes_ == 0) return ObjectIn(items_[begin_ + index]);
    for (size_t i = begin_, live = 0; i < items_.size(); ++i) {  // a walk holds the slots: count
        if (items_[i] && live++ == index) return ObjectIn(items_[i]);
    }
    return nullptr;
}

size_t SiblingList::IndexOf(const GameObject* go) const {
    if (!Contains(go)) return 0;
    const std::uint32_t s = SlotOf(go);
    if (holes_ == 0 || s < firstHole_) return s - begin_;
    Compact();
    if (holes_ == 0) return SlotOf(go) - begin_;
    return static_cast<size_t>(std::count_if(items_.begin() + begin_, items_.begin() + s,
                                             [](std::uintptr_t entry) { return entry != 0; }));
}

std::vector<GameObject*> SiblingList::ToVector() const {
    std::vector<GameObject*> out;
    out.reserve(size());
    for (size_t i = begin_; i < items_.size(); ++i) {
        if (items_[i]) out.push_back(ObjectIn(items_[i]));
    }
    return out;
}

}  // namespace engine
