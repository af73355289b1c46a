#pragma once
// A handle to one tween of a TweenManager. Cheap to copy; every call on a handle whose tween has ended
// (completed, killed, target destroyed) or whose manager is gone does nothing. The setters are meant for
// right after creation, in the same frame: a tween does not advance before the next tween phase.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/tween/Ease.h"

namespace engine {

class Object;
class TweenManager;

class Tween {
public:
    Tween() = default;

    Tween& SetEase(Ease ease);
    // Seconds of scaled time before the tween reads its start value and begins to move.
    Tween& SetDelay(float seconds);
    // Ties the tween to an object: it ends quietly when the object is destroyed, and KillTweensOf(object)
    // reaches it. Transform and alpha tweens have their target from creation.
    Tween& SetTarget(Object& target);
    // Called at every step after the value is applied, with the eased progress (1 on the last step).
    Tween& OnUpdate(std::function<void(float)> onUpdate);
    // Called once, in the step that applies the end value, after it. Not called when killed, unless
    // Kill(true).
    Tween& OnComplete(std::function<void()> onComplete);

    // complete: jump to the end value now and run the completion callback.
    void Kill(bool complete = false);
    bool IsActive() const;

private:
    friend class TweenManager;
    Tween(std::weak_ptr<TweenManager*> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
    TweenManager* Manager() const;

    std::weak_ptr<TweenManager*> owner_;
    std::uint64_t id_ = 0;
};

}  // namespace engine
