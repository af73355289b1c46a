#pragma once
// The world's tweens, a world service (`world.Service<TweenManager>()`; behaviour code usually goes
// through the free functions of engine/tween/Tweens.h). Tweens advance once a frame, after the frame tasks
// and before the LateUpdates, by the world's scaled deltaTime.
// - A tween advances in every tween phase that begins after its creation: one started in an Update or a
//   frame task moves in that same frame, one started in a tween callback or a LateUpdate in the next.
// - Its start value (position, rotation, alpha ...) is read on its first step after the delay.
// - The step in which the accumulated time reaches delay + duration applies the end value exactly, then
//   runs the completion callback; a duration of 0 completes on its first step.
// - Two tweens on the same property both run; the one created later writes last.
// - Callbacks may start and kill tweens (all of them too) and destroy objects. A tween whose target was
//   destroyed ends without further callbacks. A callback that throws is logged and ends its tween.
// Tweens live in one vector in creation order, compacted after each phase; steady frames allocate nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

namespace engine {

class Transform;
class World;

class TweenManager {
public:
    explicit TweenManager(World& world);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Transform tweens: the Transform is the target.
    Tween Move(Transform& target, const Vector3& to, float duration);
    Tween MoveLocal(Transform& target, const Vector3& to, float duration);
    // Euler targets: from the current Euler angles, each axis the shortest way round (350 -> 10 goes +20).
    Tween Rotate(Transform& target, const Vector3& toEuler, float duration);
    Tween RotateLocal(Transform& target, const Vector3& toEuler, float duration);
    // Only the world Y angle moves (shortest way); X and Z keep the values read at the start.
    Tween RotateY(Transform& target, float yDegrees, float duration);
    // Quaternion targets slerp.
    Tween RotateQuaternion(Transform& target, const Quaternion& to, float duration);
    Tween RotateLocalQuaternion(Transform& target, const Quaternion& to, float duration);
    Tween Scale(Transform& target, const Vector3& to, float duration);

    // Value tweens call onValue at every step with the step's value; no target unless SetTarget.
    Tween Value(float from, float to, float duration, std::function<void(float)> onValue);
    Tween Value(const Vector3& from, const Vector3& to, float duration,
                std::function<void(const Vector3&)> onValue);
    Tween Value(const Color& from, const Color& to, float duration,
                std::function<void(const Color&)> onValue);
    // Any alpha-like property of target: get is read once at the start, set at every step.
    Tween Alpha(Object& target, std::function<float()> get, std::function<void(float)> set, float to,
                float duration);

    // End tweens of one target (by identity: a GameObject's tweens are not its Transform's) or all of them;
    // complete jumps each to its end value and runs its completion callback. Answer how many ended.
    int KillTweensOf(const Object& target, bool complete = false);
    int KillAll(bool complete = false);
    bool IsTweening(const Object& target) const;
    size_t activeCount() const;

private:
    friend class Tween;

    // Transform kinds come before Float.
    enum class Kind : std::uint8_t {
        Position,
        LocalPosition,
        Euler,
        LocalEuler,
        EulerY,
        Rotation,
        LocalRotation,
        LocalScale,
        Float,
        Vector,
        Colour,
        Alpha,
    };
    enum class State : std::uint8_t { Running, Completed, Killed };

    struct Record {
        std::uint64_t id = 0;
        Kind kind = Kind::Float;
        State state = State::Running;
        Ease ease = Ease::OutQuad;
        bool started = false;  // start value read
        RefBase target;
        float duration = 0;
        float delay = 0;
        double elapsed = 0;  // delay included
        std::array<float, 4> from{};
        std::array<float, 4> to{};
        std::function<void(float)> setFloat;
        std::function<float()> getFloat;
        std::function<void(const Vector3&)> setVector;
        std::function<void(const Color&)> setColor;
        std::function<void(float)> onUpdate;
        std::function<void()> onComplete;
    };

    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    Tween Add(Record record);
    Tween AddTransform(Kind kind, Transform& target, const std::array<float, 4>& to, float duration);
    size_t IndexOf(std::uint64_t id) const;
    static Transform* TransformOf(const Record& r);
    static bool TargetLost(const Record& r);
    bool StillRunning(size_t index);
    void Advance(float deltaTime);
    void Step(size_t index, float progress, bool finished);
    bool ReadStart(size_t index);
    bool Apply(size_t index, float eased, bool finished);
    bool End(size_t index, bool complete);
    // Runs a stored callback moved out of its record (so the record may move or be changed meanwhile),
    // catching what it throws. False when the tween is no longer running afterwards.
    template <class Fn, class Call>
    bool Guarded(size_t index, Fn Record::*field, Call&& call);

    World& world_;
    int hookId_ = 0;
    std::shared_ptr<TweenManager*> self_;  // handles hold it weakly
    std::vector<Record> records_;          // ascending ids
    std::uint64_t nextId_ = 1;
    bool advancing_ = false;
};

}  // namespace engine
