#include "engine/anim/AnimatorSystem.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"

namespace engine {

AnimatorSystem::AnimatorSystem(World& world) : world_(world) {
    hookId_ = world_.AddHook(FramePhase::AfterTasks, [this] { Advance(); });
}

AnimatorSystem::~AnimatorSystem() {
    world_.RemoveHook(hookId_);
    for (Animator* a : animators_) {
        if (a) a->system_ = nullptr;
    }
}

void AnimatorSystem::Add(Animator& animator) {
    if (animator.system_ == this) return;
    animator.system_ = this;
    animators_.push_back(&animator);
}

void AnimatorSystem::Remove(Animator& animator) {
    if (animator.system_ != this) return;
    animator.system_ = nullptr;
    auto it = std::find(animators_.begin(), animators_.end(), &animator);
    if (it == animators_.end()) return;
    if (advancing_) {
        *it = nullptr;
    } else {
        animators_.erase(it);
    }
}

size_t AnimatorSystem::count() const {
    return static_cast<size_t>(
        std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a; }));
}

void AnimatorSystem::Advance() {
    const float delta = world_.time().deltaTime;
    advancing_ = true;
    const size_t n = animators_.size();
    for (size_t i = 0; i < n; ++i) {
        if (Animator* a = animators_[i]) a->Evaluate(delta);
    }
    advancing_ = false;
    std::erase(animators_, nullptr);
}

}  // namespace engine
