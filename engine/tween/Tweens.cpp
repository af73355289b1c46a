/*
 * Forwards each free tween call to the manager that serves its target, so callers need not look
 * one up. ManagerFor picks the world and fetches its TweenManager; With runs the creating call on
 * it. The kill and query functions use ManagerFor directly, since without a world they answer 0 or
 * false rather than an empty handle. No state is kept here: the tweens live in the manager.
 */
#include "engine/tween/Tweens.h"

#include <utility>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/tween/TweenManager.h"

namespace engine::tween {

// Tells scene objects from others by dynamic_cast, so a null target simply fails both casts and
// ends at the current world.
TweenManager* ManagerFor(const Object* target) {
    World* world = nullptr;
    // A component without a game object has no world to ask here, so it falls through to the
    // current world.
    if (auto* component = dynamic_cast<const Component*>(target); component && component->gameObject()) {
        world = &component->world();
    } else if (auto* go = dynamic_cast<const GameObject*>(target)) {
        world = &go->world();
    } else {
        world = World::Current();
    }
    return world ? &world->Service<TweenManager>() : nullptr;
}

namespace {

// Calls make at most once and before returning, so the lambdas below may capture the caller's
// arguments by reference and move callbacks out of them.
template <class Make>
Tween With(const Object* target, Make&& make) {
    TweenManager* manager = ManagerFor(target);
    return manager ? make(*manager) : Tween{};
}

}  // namespace

Tween Move(Transform& target, const Vector3& to, float duration) {
    return With(&target, [&](TweenManager& m) { return m.Move(target, to, duration); });
}
Tween MoveLocal(Transform& target, const Vector3& to, float duration) {
    return With(&target, [&](TweenManager& m) { return m.MoveLocal(target, to, duration); });
}
Tween Rotate(Transform& target, const Vector3& toEuler, float duration) {
    return With(&target, [&](TweenManager& m) { return m.Rotate(target, toEuler, duration); });
}
Tween RotateLocal(Transform& target, const Vector3& toEuler, float duration) {
    return With(&target, [&](TweenManager& m) { return m.RotateLocal(target, toEuler, duration); });
}
Tween RotateY(Transform& target, float yDegrees, float duration) {
    return With(&target, [&](TweenManager& m) { return m.RotateY(target, yDegrees, duration); });
}
Tween RotateQuaternion(Transform& target, const Quaternion& to, float duration) {
    return With(&target, [&](TweenManager& m) { return m.RotateQuaternion(target, to, duration); });
}
Tween RotateLocalQuaternion(Transform& target, const Quaternion& to, float duration) {
    return With(&target, [&](TweenManager& m) { return m.RotateLocalQuaternion(target, to, duration); });
}
Tween Scale(Transform& target, const Vector3& to, float duration) {
    return With(&target, [&](TweenManager& m) { return m.Scale(target, to, duration); });
}

Tween Value(float from, float to, float duration, std::function<void(float)> onValue) {
    return With(nullptr, [&](TweenManager& m) { return m.Value(from, to, duration, std::move(onValue)); });
}
Tween Value(const Vector3& from, const Vector3& to, float duration,
            std::function<void(const Vector3&)> onValue) {
    return With(nullptr, [&](TweenManager& m) { return m.Value(from, to, duration, std::move(onValue)); });
}
Tween Value(const Color& from, const Color& to, float duration, std::function<void(const Color&)> onValue) {
    return With(nullptr, [&](TweenManager& m) { return m.Value(from, to, duration, std::move(onValue)); });
}

Tween Alpha(Object& target, std::function<float()> get, std::function<void(float)> set, float to,
            float duration) {
    return With(&target, [&](TweenManager& m) {
        return m.Alpha(target, std::move(get), std::move(set), to, duration);
    });
}

int KillTweensOf(const Object& target, bool complete) {
    // For a target that is no scene object, the world current at this call decides which manager
    // is searched.
    TweenManager* manager = ManagerFor(&target);
    return manager ? manager->KillTweensOf(target, complete) : 0;
}

int KillAll(bool complete) {
    // Null selects the current world, so tweens held by another world's manager are left running.
    TweenManager* manager = ManagerFor(nullptr);
    return manager ? manager->KillAll(complete) : 0;
}

bool IsTweening(const Object& target) {
    TweenManager* manager = ManagerFor(&target);
    return manager && manager->IsTweening(target);
}

}  // namespace engine::tween
