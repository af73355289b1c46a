#pragma once
// The world's animators, a world service (`world.Service<AnimatorSystem>()`): evaluates every active and
// enabled Animator once a frame by the scaled frame time, after the frame tasks and before the LateUpdates,
// in the order they were enabled. An animator enabled during the pass waits for the next frame. An animator
// keeps its slot and leaves a hole (O(1)); holes close in one sweep after the pass, or sooner once they are
// half the list, so the order stays the enable order at O(1) amortised per leave.
#include <cstddef>
#include <vector>

namespace engine {

class Animator;
class World;

class AnimatorSystem {
public:
    explicit AnimatorSystem(World& world);
    ~AnimatorSystem();
    AnimatorSystem(const AnimatorSystem&) = delete;
    AnimatorSystem& operator=(const AnimatorSystem&) = delete;

    void Add(Animator& animator);
    void Remove(Animator& animator);
    size_t count() const;

private:
    void Advance();
    void Compact();

    World& world_;
    int hookId_ = 0;
    std::vector<Animator*> animators_;  // in enable order, with holes (null) where animators left
    size_t holes_ = 0;
    bool advancing_ = false;
};

}  // namespace engine
