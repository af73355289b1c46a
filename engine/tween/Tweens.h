#pragma once
// The tweening calls behaviour code makes. Each goes to the TweenManager of its target's world (of the
// current world when the target is no scene object, or for value tweens), and answers an empty handle
// when there is no world or the target is already destroyed. Easing defaults to OutQuad.
#include <functional>

#include "engine/core/Math.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

namespace engine {

class Object;
class Transform;
class TweenManager;

namespace tween {

Tween Move(Transform& target, const Vector3& to, float duration);
Tween MoveLocal(Transform& target, const Vector3& to, float duration);
Tween Rotate(Transform& target, const Vector3& toEuler, float duration);
Tween RotateLocal(Transform& target, const Vector3& toEuler, float duration);
Tween RotateY(Transform& target, float yDegrees, float duration);
Tween RotateQuaternion(Transform& target, const Quaternion& to, float duration);
Tween RotateLocalQuaternion(Transform& target, const Quaternion& to, float duration);
Tween Scale(Transform& target, const Vector3& to, float duration);

Tween Value(float from, float to, float duration, std::function<void(float)> onValue);
Tween Value(const Vector3& from, const Vector3& to, float duration,
            std::function<void(const Vector3&)> onValue);
Tween Value(const Color& from, const Color& to, float duration, std::function<void(const Color&)> onValue);

// What UI and render code wrap for canvas groups, images and material colours.
Tween Alpha(Object& target, std::function<float()> get, std::function<void(float)> set, float to,
            float duration);

int KillTweensOf(const Object& target, bool complete = false);
int KillAll(bool complete = false);
bool IsTweening(const Object& target);

// The manager that serves target: its world's, or the current world's; null without a world.
TweenManager* ManagerFor(const Object* target);

}  // namespace tween
}  // namespace engine
