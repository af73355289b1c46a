/*
 * Evaluates the listed animators from a hook that runs after the frame tasks. Each animator stores
 * its own slot index, so leaving needs no search: Remove nulls the slot, and Compact later closes
 * the gaps and rewrites the indices.
 */
#include "engine/anim/AnimatorSystem.h"

#include "engine/anim/Animator.h"
#include "engine/core/World.h"

namespace engine {

AnimatorSystem::AnimatorSystem(World& world) : world_(world) {
    hookId_ = world_.AddHook(FramePhase::AfterTasks, [this] { Advance(); });
}

AnimatorSystem::~AnimatorSystem() {
    world_.RemoveHook(hookId_);
    for (Animator* a : animators_) {
        // An animator that outlives the system must not keep a pointer to it.
        if (a) a->system_ = nullptr;
    }
}

void AnimatorSystem::Add(Animator& animator) {
    if (animator.system_ == this) return;
    animator.system_ = this;
    animator.systemIndex_ = animators_.size();
    animators_.push_back(&animator);
}

void AnimatorSystem::Remove(Animator& animator) {
    if (animator.system_ != this) return;
    animator.system_ = nullptr;
    animators_[animator.systemIndex_] = nullptr;
    ++holes_;
    // Entries must not move while Advance walks them by index, or some would be skipped. With 4
    // slots the second leave compares 4 > 4 and waits; the third compacts.
    if (!advancing_ && holes_ * 2 > animators_.size()) Compact();
}

size_t AnimatorSystem::count() const {
    return animators_.size() - holes_;
}

void AnimatorSystem::Compact() {
    size_t kept = 0;
    for (Animator* a : animators_) {
        if (!a) continue;
        a->systemIndex_ = kept;
        animators_[kept++] = a;
    }
    animators_.resize(kept);
    holes_ = 0;
}

void AnimatorSystem::Advance() {
    const float delta = world_.time().deltaTime;
    advancing_ = true;
    // Fixing the count leaves out animators added during the pass. Indexing stays valid even if
    // such an Add reallocates the vector.
    const size_t n = animators_.size();
    for (size_t i = 0; i < n; ++i) {
        if (Animator* a = animators_[i]) a->Evaluate(delta);
    }
    advancing_ = false;
    if (holes_ > 0) Compact();  // the pass has walked the list anyway
}

}  // namespace engine
