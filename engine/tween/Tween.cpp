/*
 * Forwards each call on a handle to the record it names in the manager: it locks the weak owner,
 * looks the id up with IndexOf and changes that record in place. The index is looked up anew each
 * time because erasing ended records shifts the later ones. If either lookup fails the call does
 * nothing, and setters still return the handle, so chains need no checks.
 */
#include "engine/tween/Tween.h"

#include "engine/tween/TweenManager.h"

namespace engine {

TweenManager* Tween::Manager() const {
    auto owner = owner_.lock();
    return owner ? *owner : nullptr;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto* m = Manager()) {
        const size_t i = m->IndexOf(id_);
        if (i != TweenManager::kNotFound) m->records_[i].ease = ease;
    }
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (auto* m = Manager()) {
        const size_t i = m->IndexOf(id_);
        // The delay counts from time already elapsed: 0.3 s in, SetDelay(0.5) holds the tween for
        // another 0.2 s.
        if (i != TweenManager::kNotFound) m->records_[i].delay = seconds > 0 ? seconds : 0.0f;
    }
    return *this;
}

Tween& Tween::SetTarget(Object& target) {
    if (auto* m = Manager()) {
        const size_t i = m->IndexOf(id_);
        if (i == TweenManager::kNotFound) return *this;
        auto& r = m->records_[i];
        // Other kinds keep the target given at creation, which TransformOf casts for the transform
        // kinds.
        const bool valueTween = r.kind == TweenManager::Kind::Float || r.kind == TweenManager::Kind::Vector ||
                                r.kind == TweenManager::Kind::Colour;
        if (valueTween) r.target = RefBase(&target);
    }
    return *this;
}

Tween& Tween::OnUpdate(std::function<void(float)> onUpdate) {
    if (auto* m = Manager()) {
        const size_t i = m->IndexOf(id_);
        if (i != TweenManager::kNotFound) m->records_[i].onUpdate = std::move(onUpdate);
    }
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> onComplete) {
    if (auto* m = Manager()) {
        const size_t i = m->IndexOf(id_);
        if (i != TweenManager::kNotFound) m->records_[i].onComplete = std::move(onComplete);
    }
    return *this;
}

void Tween::Kill(bool complete) {
    if (auto* m = Manager()) {
        const size_t i = m->IndexOf(id_);
        if (i != TweenManager::kNotFound) m->End(i, complete);
    }
}

bool Tween::IsActive() const {
    auto* m = Manager();
    if (!m) return false;
    const size_t i = m->IndexOf(id_);
    // The state stays Running after the target is destroyed until a step or kill notices it.
    return i != TweenManager::kNotFound && m->records_[i].state == TweenManager::State::Running &&
           !TweenManager::TargetLost(m->records_[i]);
}

}  // namespace engine
