#pragma once
// The capsule character mover. `Move` displaces the object by a motion, colliding an upright capsule
// (scale and rotation of the object do not tilt it) with the other non-trigger colliders and sliding along
// what it touches. Each move runs three passes like the usual controllers: up by `stepOffset` (only when
// the last move ended on the ground and there is horizontal motion), sideways, then down by the lift plus
// any downward motion; a down pass that finds no ground leaves the object exactly the requested vertical
// distance lower, so walking off a ledge never snaps. The capsule keeps `skinWidth` away from surfaces.
// Surfaces steeper than `slopeLimit` (degrees) act as walls when walked into. Motions are cut into steps of
// at most half the radius, so per-frame motions do not tunnel through thin boxes.
// Colliders on the controller's own object and its children are ignored (a poke collider on the
// companion moves with it). The controller is itself a collider: rays and other movers see its capsule.
#include <vector>

#include "engine/physics/CapsuleShapedCollider.h"

namespace engine {

enum class CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4 };

inline CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}
inline CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) & static_cast<int>(b));
}
inline CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) {
    return a = a | b;
}
inline bool HasFlag(CollisionFlags flags, CollisionFlags flag) {
    return (flags & flag) != CollisionFlags::None;
}

class CharacterController : public CapsuleShapedCollider {
    ENGINE_COMPONENT(CharacterController, CapsuleShapedCollider)

public:
    static void Describe(TypeBuilder<CharacterController>& t);

    float height = 2;
    float radius = 0.5f;
    Vector3 center;
    float slopeLimit = 45;  // degrees
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
    float minMoveDistance = 0.001f;  // shorter motions are not applied

    // Moves by motion (world units) and answers which parts of the capsule were blocked. Does nothing while
    // the controller is not active and enabled.
    CollisionFlags Move(const Vector3& motion);

    // The last Move was blocked below by walkable ground.
    bool isGrounded() const { return grounded_; }
    CollisionFlags collisionFlags() const { return flags_; }
    // Displacement of the last Move over the frame's (or fixed step's) delta time.
    Vector3 velocity() const { return velocity_; }

    // The world-space core segment and radius of the capsule.
    void WorldCapsule(Vector3& a, Vector3& b, float& worldRadius) const override;

private:
    enum class Pass { Up, Side, Down };
    struct Shape {
        float radius = 0, halfCore = 0, contact = 0, cosSlope = 0;
    };
    void Gather(const Vector3& capsuleCenter, const Vector3& motion, float lift, const Shape& shape);
    CollisionFlags Sweep(Vector3& capsuleCenter, const Vector3& motion, Pass pass, const Shape& shape);
    CollisionFlags Resolve(Vector3& capsuleCenter, Pass pass, const Shape& shape);
    Shape WorldShape() const;

    bool grounded_ = false;
    CollisionFlags flags_ = CollisionFlags::None;
    Vector3 velocity_;
    std::vector<Collider*> nearby_;  // reused between moves
};

}  // namespace engine
