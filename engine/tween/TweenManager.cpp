/*
 * Steps tweens once a frame from a hook the World runs in its AfterTasks phase. Creation appends a
 * record; Advance adds the frame's delta to each running one and hands its progress to Step, which
 * reads the start value the first time, applies the eased value and runs the callbacks. Killing or
 * completing only changes a record's state, and erasing waits for the end of Advance. Indexes
 * therefore stay valid while callbacks add or end tweens, but references into the vector may not.
 */
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

// Frame deltas are floats: ten steps of 0.1 s sum to a little less than 1 s. A tween ends when it is this
// close to its end time, far below any frame length.
constexpr double kTimeEpsilon = 1e-5;

// Start and end values of all kinds share one four-float layout; a vector leaves the fourth at 0.
std::array<float, 4> Pack(const Vector3& v) {
    return {v.x, v.y, v.z, 0};
}
std::array<float, 4> Pack(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
std::array<float, 4> Pack(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}
Vector3 AsVector(const std::array<float, 4>& a) {
    return {a[0], a[1], a[2]};
}
Quaternion AsQuaternion(const std::array<float, 4>& a) {
    return {a[0], a[1], a[2], a[3]};
}

// Negative and NaN durations and delays count as 0.
float Sanitize(float seconds) {
    return seconds > 0 ? seconds : 0.0f;
}

// Turns each axis the short way round: from 350 to 10 degrees the delta is 20, so half way gives
// 360, not 180.
Vector3 EulerAt(const Vector3& from, const Vector3& to, float eased) {
    return {from.x + Mathf::DeltaAngle(from.x, to.x) * eased,
            from.y + Mathf::DeltaAngle(from.y, to.y) * eased,
            from.z + Mathf::DeltaAngle(from.z, to.z) * eased};
}

}  // namespace

// Handles hold self_ weakly, so they find no manager once this one is destroyed.
TweenManager::TweenManager(World& world) : world_(world), self_(std::make_shared<TweenManager*>(this)) {
    records_.reserve(64);
    hookId_ = world_.AddHook(FramePhase::AfterTasks, [this] { Advance(world_.time().deltaTime); });
}

TweenManager::~TweenManager() {
    // The hook captured this, so it must not outlive the manager.
    world_.RemoveHook(hookId_);
}

// ---------------------------------------------------------------------------------------------------------
// Creation

Tween TweenManager::Add(Record record) {
    // Rising ids appended at the back keep records_ sorted by id, which the binary search in
    // IndexOf needs.
    record.id = nextId_++;
    record.duration = Sanitize(record.duration);
    const std::uint64_t id = record.id;
    records_.push_back(std::move(record));
    return Tween(self_, id);
}

Tween TweenManager::AddTransform(Kind kind, Transform& target, const std::array<float, 4>& to,
                                 float duration) {
    // The empty handle returned for a dead target has no manager, so calls on it do nothing.
    if (!target.IsAlive()) return {};
    Record r;
    r.kind = kind;
    r.target = RefBase(&target);
    r.to = to;
    r.duration = duration;
    return Add(std::move(r));
}

Tween TweenManager::Move(Transform& target, const Vector3& to, float duration) {
    return AddTransform(Kind::Position, target, Pack(to), duration);
}
Tween TweenManager::MoveLocal(Transform& target, const Vector3& to, float duration) {
    return AddTransform(Kind::LocalPosition, target, Pack(to), duration);
}
Tween TweenManager::Rotate(Transform& target, const Vector3& toEuler, float duration) {
    return AddTransform(Kind::Euler, target, Pack(toEuler), duration);
}
Tween TweenManager::RotateLocal(Transform& target, const Vector3& toEuler, float duration) {
    return AddTransform(Kind::LocalEuler, target, Pack(toEuler), duration);
}
Tween TweenManager::RotateY(Transform& target, float yDegrees, float duration) {
    return AddTransform(Kind::EulerY, target, {0, yDegrees, 0, 0}, duration);
}
Tween TweenManager::RotateQuaternion(Transform& target, const Quaternion& to, float duration) {
    // Normalised here because the last step writes this value as it is and earlier steps slerp
    // towards it.
    return AddTransform(Kind::Rotation, target, Pack(Quaternion::Normalize(to)), duration);
}
Tween TweenManager::RotateLocalQuaternion(Transform& target, const Quaternion& to, float duration) {
    return AddTransform(Kind::LocalRotation, target, Pack(Quaternion::Normalize(to)), duration);
}
Tween TweenManager::Scale(Transform& target, const Vector3& to, float duration) {
    return AddTransform(Kind::LocalScale, target, Pack(to), duration);
}

// The start is fixed by the caller, not read after the delay. An empty onValue is allowed: Guarded
// skips it and the tween still runs its other callbacks.
Tween TweenManager::Value(float from, float to, float duration, std::function<void(float)> onValue) {
    Record r;
    r.kind = Kind::Float;
    r.from[0] = from;
    r.to[0] = to;
    r.duration = duration;
    r.setFloat = std::move(onValue);
    return Add(std::move(r));
}

Tween TweenManager::Value(const Vector3& from, const Vector3& to, float duration,
                          std::function<void(const Vector3&)> onValue) {
    Record r;
    r.kind = Kind::Vector;
    r.from = Pack(from);
    r.to = Pack(to);
    r.duration = duration;
    r.setVector = std::move(onValue);
    return Add(std::move(r));
}

Tween TweenManager::Value(const Color& from, const Color& to, float duration,
                          std::function<void(const Color&)> onValue) {
    Record r;
    r.kind = Kind::Colour;
    r.from = Pack(from);
    r.to = Pack(to);
    r.duration = duration;
    r.setColor = std::move(onValue);
    return Add(std::move(r));
}

Tween TweenManager::Alpha(Object& target, std::function<float()> get, std::function<void(float)> set,
                          float to, float duration) {
    // Both functions are required: the first step reads the start through get, and only set
    // carries the value out. The target just ties the tween's life to the object.
    if (!target.IsAlive() || !get || !set) return {};
    Record r;
    r.kind = Kind::Alpha;
    r.target = RefBase(&target);
    r.to[0] = to;
    r.duration = duration;
    r.getFloat = std::move(get);
    r.setFloat = std::move(set);
    return Add(std::move(r));
}

// ---------------------------------------------------------------------------------------------------------
// Queries and kills

size_t TweenManager::IndexOf(std::uint64_t id) const {
    auto it = std::lower_bound(records_.begin(), records_.end(), id,
                               [](const Record& r, std::uint64_t value) { return r.id < value; });
    // For an erased id lower_bound stops at the next higher one: with ids 3, 5 and 8, looking for
    // 4 lands on 5 and gives kNotFound.
    return it != records_.end() && it->id == id ? static_cast<size_t>(it - records_.begin()) : kNotFound;
}

// Relies on the order of Kind: each kind below Float must have a Transform as its target, or the
// cast is wrong. The others give null even when they have a target.
Transform* TweenManager::TransformOf(const Record& r) {
    return r.kind < Kind::Float ? static_cast<Transform*>(r.target.object()) : nullptr;
}

// A tween that was never given a target cannot lose it, so plain value tweens run on.
bool TweenManager::TargetLost(const Record& r) {
    return r.target.wasAssigned() && !r.target;
}

// Also marks a tween whose target is gone as Killed, without running its callbacks. Needed before
// the target is used and again after a callback, which may have ended the tween or destroyed the
// object.
bool TweenManager::StillRunning(size_t index) {
    Record& r = records_[index];
    if (r.state != State::Running) return false;
    if (TargetLost(r)) {
        r.state = State::Killed;
        return false;
    }
    return true;
}

bool TweenManager::IsTweening(const Object& target) const {
    return std::any_of(records_.begin(), records_.end(), [&](const Record& r) {
        return r.state == State::Running && r.target.object() == &target;
    });
}

size_t TweenManager::activeCount() const {
    // Ended records may still be waiting for the next Advance to erase them, so the vector's size
    // would count too many.
    return static_cast<size_t>(std::count_if(records_.begin(), records_.end(), [](const Record& r) {
        return r.state == State::Running && !TargetLost(r);
    }));
}

// Returns whether the tween was still running, which the kill counts add up. Completing skips any
// delay left and goes through Step, so a tween that had not begun still reads its start value
// first.
bool TweenManager::End(size_t index, bool complete) {
    if (!StillRunning(index)) return false;
    if (complete) {
        Step(index, 1.0f, true);
    } else {
        records_[index].state = State::Killed;
    }
    return true;
}

int TweenManager::KillTweensOf(const Object& target, bool complete) {
    int ended = 0;
    const size_t count = records_.size();  // tweens started by completion callbacks stay
    // Goes by index because a completion callback may add a tween and reallocate the vector.
    for (size_t i = 0; i < count; ++i) {
        if (records_[i].target.object() == &target && End(i, complete)) ++ended;
    }
    return ended;
}

int TweenManager::KillAll(bool complete) {
    int ended = 0;
    // Fixed before the loop, so completion callbacks that start new tweens cannot keep it going.
    const size_t count = records_.size();
    for (size_t i = 0; i < count; ++i) {
        if (End(i, complete)) ++ended;
    }
    return ended;
}

// ---------------------------------------------------------------------------------------------------------
// The frame step

void TweenManager::Advance(float deltaTime) {
    // A callback that leads back here must not step tweens twice or erase records under the outer
    // loop's indexes.
    if (advancing_) return;
    advancing_ = true;
    // Tweens added while this runs start in the next phase.
    const size_t count = records_.size();
    for (size_t i = 0; i < count; ++i) {
        if (!StillRunning(i)) continue;
        Record& r = records_[i];
        r.elapsed += deltaTime;
        // Time beyond the delay counts towards the tween: with a delay of 0.5 s and a duration of
        // 2 s, 1 s elapsed gives 0.5 s active and progress 0.25.
        const double active = r.elapsed - r.delay;
        if (active < -kTimeEpsilon) continue;
        // A duration of 0 is finished as soon as the delay is over, so the division below never
        // sees it.
        const bool finished = active >= r.duration - kTimeEpsilon;
        const float progress = finished ? 1.0f : static_cast<float>(std::max(0.0, active) / r.duration);
        // r may dangle after this call, since a callback can grow records_.
        Step(i, progress, finished);
    }
    advancing_ = false;
    std::erase_if(records_, [](const Record& r) { return r.state != State::Running; });
}

// Callers check StillRunning first, as ReadStart and Apply use the Transform without a null test.
// A stage that ends the tween stops the later ones: killed in onUpdate on its last step, it does
// not call onComplete.
void TweenManager::Step(size_t index, float progress, bool finished) {
    // Read at the first step, not at creation, so the tween sets out from wherever the object is
    // by then.
    if (!records_[index].started) {
        if (!ReadStart(index)) return;
        records_[index].started = true;
    }
    const float eased = finished ? 1.0f : Evaluate(records_[index].ease, progress);
    if (!Apply(index, eased, finished)) return;
    if (!Guarded(index, &Record::onUpdate, [&](auto& fn) { fn(eased); })) return;
    if (!finished) return;
    // Set before the callback, so a Kill(true) from inside it finds the tween ended and cannot
    // complete it again.
    records_[index].state = State::Completed;
    Guarded(index, &Record::onComplete, [](auto& fn) { fn(); });
}

bool TweenManager::ReadStart(size_t index) {
    Record& r = records_[index];
    Transform* t = TransformOf(r);
    switch (r.kind) {
        case Kind::Position:
            r.from = Pack(t->position());
            break;
        case Kind::LocalPosition:
            r.from = Pack(t->localPosition());
            break;
        case Kind::Euler:
        // EulerY needs all three angles, because Apply writes x and z back beside the moving y.
        case Kind::EulerY:
            r.from = Pack(t->eulerAngles());
            break;
        case Kind::LocalEuler:
            r.from = Pack(t->localEulerAngles());
            break;
        case Kind::Rotation:
            r.from = Pack(t->rotation());
            break;
        case Kind::LocalRotation:
            r.from = Pack(t->localRotation());
            break;
        case Kind::LocalScale:
            r.from = Pack(t->localScale());
            break;
        case Kind::Float:
        case Kind::Vector:
        case Kind::Colour:
            break;  // given at creation
        case Kind::Alpha: {
            float value = 0;
            if (!Guarded(index, &Record::getFloat, [&](auto& fn) { value = fn(); })) return false;
            // Indexed again, since the getter may have added tweens and moved the records.
            records_[index].from[0] = value;
            break;
        }
    }
    return true;
}

// Returns false when a setter callback threw or the tween ended during it; transform kinds return
// true.
bool TweenManager::Apply(size_t index, float eased, bool finished) {
    Record& r = records_[index];
    // The last step takes the end value itself, free of rounding. Before that, eased values
    // outside [0, 1] overshoot: from 0 to 10 at 1.1 gives 11.
    const auto lerp = [&](int i) { return finished ? r.to[i] : r.from[i] + (r.to[i] - r.from[i]) * eased; };
    const Vector3 vector{lerp(0), lerp(1), lerp(2)};
    Transform* t = TransformOf(r);
    switch (r.kind) {
        case Kind::Position:
            t->setPosition(vector);
            break;
        case Kind::LocalPosition:
            t->setLocalPosition(vector);
            break;
        case Kind::LocalScale:
            t->setLocalScale(vector);
            break;
        case Kind::Euler:
            t->setRotation(Quaternion::Euler(finished ? AsVector(r.to)
                                                      : EulerAt(AsVector(r.from), AsVector(r.to), eased)));
            break;
        case Kind::LocalEuler:
            t->setLocalRotation(Quaternion::Euler(
                finished ? AsVector(r.to) : EulerAt(AsVector(r.from), AsVector(r.to), eased)));
            break;
        case Kind::EulerY: {
            const float y = finished ? r.to[1] : r.from[1] + Mathf::DeltaAngle(r.from[1], r.to[1]) * eased;
            // x and z come from the start on each step, so changes made to them meanwhile are
            // overwritten.
            t->setRotation(Quaternion::Euler(r.from[0], y, r.from[2]));
            break;
        }
        case Kind::Rotation:
        case Kind::LocalRotation: {
            const Quaternion q =
                finished ? AsQuaternion(r.to)
                         : Quaternion::SlerpUnclamped(AsQuaternion(r.from), AsQuaternion(r.to), eased);
            if (r.kind == Kind::Rotation) {
                t->setRotation(q);
            } else {
                t->setLocalRotation(q);
            }
            break;
        }
        case Kind::Float:
        case Kind::Alpha: {
            const float value = lerp(0);
            return Guarded(index, &Record::setFloat, [&](auto& fn) { fn(value); });
        }
        case Kind::Vector:
            return Guarded(index, &Record::setVector, [&](auto& fn) { fn(vector); });
        case Kind::Colour: {
            const Color colour{lerp(0), lerp(1), lerp(2), lerp(3)};
            return Guarded(index, &Record::setColor, [&](auto& fn) { fn(colour); });
        }
    }
    return true;
}

// Runs one callback of a record, moved out for the call because the callback may add tweens and
// reallocate records_ while it runs. An empty callback counts as success; false means it threw or
// the tween is no longer running.
template <class Fn, class Call>
bool TweenManager::Guarded(size_t index, Fn Record::*field, Call&& call) {
    Fn fn = std::move(records_[index].*field);
    bool ok = true;
    // An exception let through would skip the end of Advance and leave advancing_ set, so no tween
    // would move again.
    try {
        if (fn) call(fn);
    } catch (const std::exception& e) {
        Log::Error(std::string("Unhandled exception in a tween callback: ") + e.what());
        ok = false;
    } catch (...) {
        Log::Error("Unhandled exception in a tween callback");
        ok = false;
    }
    Record& r = records_[index];  // callbacks may have grown the vector
    // Put back unless the callback set a new function in the same field, which then stays.
    if (!(r.*field)) r.*field = std::move(fn);
    // Killing the tween keeps a failing callback from throwing again every frame.
    if (!ok) r.state = State::Killed;
    return ok && StillRunning(index);
}

}  // namespace engine
