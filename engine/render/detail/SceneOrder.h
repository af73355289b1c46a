#pragma once
// The enabled components of one kind, from the world's per-type registry instead of a walk of every object,
// put in the order a walk would find them (objects by creation, then their components by addition): ids
// rise with creation, so draw order, light choice and the main camera stay as stable as the walk was.
#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine::detail {

inline bool FoundBefore(const Component* a, const Component* b) {
    const auto ao = a->gameObject()->GetInstanceID(), bo = b->gameObject()->GetInstanceID();
    return ao != bo ? ao < bo : a->GetInstanceID() < b->GetInstanceID();
}

// Active, enabled and placed in a scene: what World::FindObjectsOfType<T>() returns, in its order.
template <class T>
std::vector<T*> EnabledInSceneOrder(const World& world) {
    std::vector<T*> out;
    for (T* c : world.ComponentsOf<T>()) {
        if (c->isActiveAndEnabled() && c->gameObject()->scene()) out.push_back(c);
    }
    std::sort(out.begin(), out.end(), [](const T* a, const T* b) { return FoundBefore(a, b); });
    return out;
}

}  // namespace engine::detail
