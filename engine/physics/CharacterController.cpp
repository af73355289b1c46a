/*
 * Moves an upright capsule through the colliders around it by small steps and push-outs. Move
 * takes the shape once, Gather fills nearby_ with what the motion could reach, and Sweep runs for
 * the up, side and down passes in that order, calling Resolve after each step. The passes share
 * one centre point; the transform is written once at the end, along with the grounded state that
 * decides whether the next move may lift over a step.
 */
#include "engine/physics/CharacterController.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/ShapeMath.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CharacterController)

namespace {

constexpr int kResolveIterations = 4;
constexpr int kMaxSteps = 128;
constexpr float kContactSlop = 1e-4f;  // penetrations below this are float noise of an exact contact
// Normals tilted down by less than this still count as side contacts, so rounding on a vertical
// wall does not report a ceiling.
constexpr float kFacingDown = -0.01f;

}  // namespace

void CharacterController::Describe(TypeBuilder<CharacterController>& t) {
    t.Field("height", &CharacterController::height)
        .Field("radius", &CharacterController::radius)
        .Field("center", &CharacterController::center)
        .Field("slopeLimit", &CharacterController::slopeLimit)
        .Field("stepOffset", &CharacterController::stepOffset)
        .Field("skinWidth", &CharacterController::skinWidth)
        .Field("minMoveDistance", &CharacterController::minMoveDistance);
}

CharacterController::Shape CharacterController::WorldShape() const {
    const Vector3 scale = transform()->lossyScale();
    Shape s;
    s.radius = Mathf::Abs(radius) * Mathf::Max(Mathf::Abs(scale.x), Mathf::Abs(scale.z));
    s.halfCore = Mathf::Max(Mathf::Abs(height * scale.y) * 0.5f - s.radius, 0.0f);
    s.contact = s.radius + Mathf::Max(skinWidth, 0.0f);
    // The 0.01 floor bounds the later division by n.y near 90 degrees; the small subtraction lets
    // a surface exactly at the limit pass as walkable despite rounding.
    s.cosSlope =
        Mathf::Max(Mathf::Cos(Mathf::Clamp(slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad), 0.01f) - 1e-5f;
    return s;
}

void CharacterController::WorldCapsule(Vector3& a, Vector3& b, float& worldRadius) const {
    const Shape s = WorldShape();
    const Vector3 c = transform()->TransformPoint(center);
    // The bare radius without the skin, so rays and other movers meet the capsule itself while
    // Move keeps the wider contact distance.
    worldRadius = s.radius;
    a = c - Vector3::Up() * s.halfCore;
    b = c + Vector3::Up() * s.halfCore;
}

CollisionFlags CharacterController::Move(const Vector3& motion) {
    if (!isActiveAndEnabled()) return CollisionFlags::None;
    // The grounded state and flags of the previous move survive a refused motion; only the
    // velocity is cleared.
    if (!(motion.Magnitude() >= minMoveDistance)) {  // also refuses NaN motions
        velocity_ = Vector3::Zero();
        return CollisionFlags::None;
    }
    Transform* t = transform();
    const Shape s = WorldShape();
    const Vector3 start = t->TransformPoint(center);
    const Vector3 horizontal{motion.x, 0, motion.z};
    const bool movesSideways = horizontal.SqrMagnitude() > 1e-12f;
    const float lift = grounded_ && movesSideways && stepOffset > 0 ? stepOffset : 0.0f;
    Gather(start, motion, lift, s);

    Vector3 c = start;
    CollisionFlags flags = CollisionFlags::None;
    const float up = lift + Mathf::Max(motion.y, 0.0f);
    if (up > 0) flags |= Sweep(c, {0, up, 0}, Pass::Up, s);
    // Only the height gained by stepping is given back: lift 0.3 with motion.y 0.2 rises 0.5 and
    // returns 0.3, while a ceiling that stops the rise at 0.1 makes it return 0.1.
    const float liftedBy = Mathf::Min(lift, Mathf::Max(c.y - start.y, 0.0f));
    if (movesSideways) flags |= Sweep(c, horizontal, Pass::Side, s);
    const float down = liftedBy + Mathf::Max(-motion.y, 0.0f);
    if (down > 0) flags |= Sweep(c, {0, -down, 0}, Pass::Down, s);

    const Vector3 displacement = c - start;
    // Added as a difference because c is the capsule's centre, which need not be the object's
    // position.
    t->setPosition(t->position() + displacement);
    const TimeState& time = world().time();
    const float dt = time.inFixedStep ? time.fixedDeltaTime : time.deltaTime;
    velocity_ = dt > 0 ? displacement / dt : Vector3::Zero();
    flags_ = flags;
    // Below may come from any pass of this move; without such a contact the next move gets no step
    // lift.
    grounded_ = HasFlag(flags, CollisionFlags::Below);
    return flags;
}

void CharacterController::Gather(const Vector3& capsuleCenter, const Vector3& motion, float lift,
                                 const Shape& s) {
    nearby_.clear();
    const float margin = s.contact + lift + s.radius;  // room for the pushes of the resolve passes
    const Vector3 extent{margin, s.halfCore + margin, margin};
    const Vector3 end = capsuleCenter + motion;
    const Bounds swept = Bounds::FromMinMax(Vector3::Min(capsuleCenter, end) - extent,
                                            Vector3::Max(capsuleCenter, end) + extent);
    const Transform* self = transform();
    for (Collider* other : world().Service<PhysicsWorld>().colliders()) {
        if (other == this || other->isTrigger || other->transform()->IsChildOf(*self)) continue;
        if (other->bounds().Intersects(swept)) nearby_.push_back(other);
    }
    // The resolve passes push in turn, so their order shows in the result: keep it the enable order.
    std::sort(nearby_.begin(), nearby_.end(),
              [](const Collider* a, const Collider* b) { return a->enableOrder() < b->enableOrder(); });
}

CollisionFlags CharacterController::Sweep(Vector3& capsuleCenter, const Vector3& motion, Pass pass,
                                          const Shape& s) {
    const float length = motion.Magnitude();
    if (!(length > 0)) return CollisionFlags::None;
    // Half the radius per step: radius 0.5 and a motion of 1 give 4 steps of 0.25. The lower bound
    // keeps the division finite at radius zero.
    const float stepLength = Mathf::Max(s.radius * 0.5f, 1e-3f);
    const int steps = Mathf::Clamp(Mathf::CeilToInt(length / stepLength), 1, kMaxSteps);
    const Vector3 step = motion / static_cast<float>(steps);
    CollisionFlags flags = CollisionFlags::None;
    for (int i = 0; i < steps; ++i) {
        capsuleCenter += step;
        flags |= Resolve(capsuleCenter, pass, s);
    }
    return flags;
}

CollisionFlags CharacterController::Resolve(Vector3& capsuleCenter, Pass pass, const Shape& s) {
    CollisionFlags flags = CollisionFlags::None;
    for (int iteration = 0; iteration < kResolveIterations; ++iteration) {
        bool pushed = false;
        // Each collider is measured from the centre the earlier pushes left; leaving one may enter
        // another, hence the repeated rounds.
        for (const Collider* other : nearby_) {
            const Vector3 core = Vector3::Up() * s.halfCore;
            Vector3 n;
            const float distance = other->DeepestDistance(capsuleCenter - core, capsuleCenter + core, n);
            const float depth = s.contact - distance;
            if (depth <= kContactSlop) continue;
            Vector3 push = n * depth;
            if (n.y >= s.cosSlope) {
                flags |= CollisionFlags::Below;
                // Walkable ground lifts straight up, so standing on a slope does not slide down it.
                if (pass != Pass::Up) push = Vector3::Up() * (depth / n.y);
            } else if (n.y < kFacingDown) {
                flags |= CollisionFlags::Above;
            } else {
                flags |= CollisionFlags::Sides;
                // Too steep to walk: walking into it is like walking into a wall.
                const Vector3 across{n.x, 0, n.z};
                const float acrossLength = across.Magnitude();
                if (pass == Pass::Side && n.y > 0 && acrossLength > 1e-4f) {
                    // Keeps the push level, so it does not lift the capsule up the slope: n (0.8,
                    // 0.6, 0) and depth 0.1 push 0.125 sideways, which is 0.1 along n.
                    push = across / acrossLength * (depth / acrossLength);
                }
            }
            capsuleCenter += push;
            pushed = true;
        }
        if (!pushed) break;
    }
    return flags;
}

}  // namespace engine
