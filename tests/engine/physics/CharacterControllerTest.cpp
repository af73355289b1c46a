/*
 * Runs a capsule character through small worlds of boxes and checks where it ends up, whether it
 * is grounded and which sides report contact. Most tests hang a Walker on the character: stepping
 * the world calls its FixedUpdate, which turns a speed into one Move, and the assertions then read
 * the transform and the controller. The others call Move directly, so that one motion can be
 * checked by itself. Resting positions are worked out from box faces, the 0.5 radius and the skin
 * width, a gap the controller keeps to what it touches.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"

namespace engine {
namespace {

// Drives a controller the way the island's joystick mover does: each fixed step, gravity with the
// ground press of -2, then one Move. With edgeCheck, a downward ray one unit ahead on every fifth step
// stops the walk when it finds no ground.
class Walker : public Component {
public:
    // Has to be set before the first fixed step, because FixedUpdate uses it without a null check.
    CharacterController* character = nullptr;
    Vector3 moveVector;
    float verticalSpeed = 0;
    bool edgeCheck = false;
    // Holds the answer of the last ray between casts, so a stop lasts until a later ray finds
    // ground.
    bool groundAhead = true;
    int steps = 0;

    // The grounded state read here is the one left by the previous step's Move, so the vertical
    // speed has to be settled before this step moves.
    void FixedUpdate() override {
        const float dt = Time::fixedDeltaTime();
        const Vector3 direction = moveVector.Normalized();
        Vector3 horizontal = moveVector;
        // A zero moveVector has no direction to look in, so no ray is cast and groundAhead keeps
        // its value.
        if (edgeCheck && direction != Vector3::Zero()) {
            if (steps % 5 == 0) {
                // The origin is at foot height, about a skin width above the floor. That matters
                // because a ray that starts inside a box does not hit it. The direction comes from
                // moveVector and not from the stopped horizontal speed, so turning round can find
                // ground again.
                groundAhead = Physics::Raycast(transform()->position() + direction, Vector3::Down(), 2.0f);
            }
            if (!groundAhead) horizontal = Vector3::Zero();
        }
        ++steps;
        // Testing for a negative speed leaves an upward speed alone while grounded. The constant
        // -2 gives each Move a downward part of 0.04 at a 0.02 step, and without one the Move
        // would not touch the ground and the grounded state would be lost.
        if (character->isGrounded() && verticalSpeed < 0) {
            verticalSpeed = -2;
        } else {
            verticalSpeed += -9.81f * dt;
        }
        // Speeds become distances here. The y of moveVector is dropped, since height is driven by
        // verticalSpeed alone.
        character->Move({horizontal.x * dt, verticalSpeed * dt, horizontal.z * dt});
    }
};

class CharacterControllerTest : public ::testing::Test {
protected:
    // The size is the full edge length, so a ground box centred at y = -0.5 and 1 high has its top
    // at y = 0.
    BoxCollider* Box(const std::string& name, const Vector3& center, const Vector3& size) {
        GameObject* go = world.CreateGameObject(name);
        go->transform()->setPosition(center);
        auto* box = go->AddComponent<BoxCollider>();
        box->size = size;
        return box;
    }
    // A 2 high, 0.5 radius capsule whose feet are at the object's origin.
    Walker* Character(const Vector3& feet) {
        GameObject* go = world.CreateGameObject("BEXO");
        go->transform()->setPosition(feet);
        auto* cc = go->AddComponent<CharacterController>();
        // Lifts the capsule by half its height, which puts the object's origin at the feet.
        cc->center = {0, 1, 0};
        auto* walker = go->AddComponent<Walker>();
        walker->character = cc;
        return walker;
    }
    void Steps(int n) { world.StepFrames(n, 0.02); }  // one fixed step a frame

    World world;
};

TEST_F(CharacterControllerTest, WalksAtTheSetSpeedAndStaysGroundedWithASteadyPress) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    Walker* w = Character({0, 0.5f, 0});
    CharacterController* cc = w->character;
    // Falling from 0.5 to the resting height of about 0.08 takes some 15 steps at 0.02, so 30
    // leave time to settle.
    Steps(30);  // lands
    ASSERT_TRUE(cc->isGrounded());
    EXPECT_NEAR(w->transform()->position().y, cc->skinWidth, 1e-3f);

    const float startX = w->transform()->position().x;
    w->moveVector = {3, 0, 0};
    // Stepping singly catches a grounded state that flickers between steps, which a check after
    // the whole walk would miss. Fifty steps of 0.02 at speed 3 make the 3 units expected below.
    for (int i = 0; i < 50; ++i) {
        Steps(1);
        ASSERT_TRUE(cc->isGrounded()) << "step " << i;
        ASSERT_EQ(w->verticalSpeed, -2.0f);
    }
    EXPECT_NEAR(w->transform()->position().x - startX, 3.0f, 1e-3f);
    EXPECT_NEAR(w->transform()->position().y, cc->skinWidth, 1e-3f);
    EXPECT_NEAR(w->transform()->position().z, 0, 1e-5f);
    EXPECT_NEAR(cc->velocity().x, 3.0f, 1e-2f);
    EXPECT_TRUE(HasFlag(cc->collisionFlags(), CollisionFlags::Below));
}

TEST_F(CharacterControllerTest, StopsAtAWallAndSlidesAlongIt) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    Box("wall", {2, 1.5f, 0}, {1, 3, 40});  // face at x = 1.5
    Walker* w = Character({0, 0.1f, 0});
    // The vector is not normalised, so the speed is 3 along each axis. In 2 seconds the walk would
    // cover 6 in z if the wall took nothing from it.
    w->moveVector = {3, 0, 3};
    Steps(100);
    const Vector3 p = w->transform()->position();
    // The capsule's centre stops a radius and a skin width short of the face: 1.5 - 0.5 - 0.08 =
    // 0.92.
    const float contact = 1.5f - 0.5f - w->character->skinWidth;
    EXPECT_LE(p.x, contact + 1e-3f);
    EXPECT_GE(p.x, contact - 0.05f);
    EXPECT_GT(p.z, 5.5f);  // the blocked part is lost, the part along the wall is kept
    EXPECT_TRUE(w->character->isGrounded());
    EXPECT_TRUE(HasFlag(w->character->collisionFlags(), CollisionFlags::Sides));
}

TEST_F(CharacterControllerTest, SingleMovesReportWhereTheyWereBlocked) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    Box("wall", {3, 1.5f, 0}, {1, 3, 40});
    Box("ceiling", {-6, 3, 0}, {4, 1, 4});  // underside at 2.5
    GameObject* go = world.CreateGameObject("cc");
    auto* cc = go->AddComponent<CharacterController>();
    cc->center = {0, 1, 0};
    world.Step(0.02);
    struct Case {
        const char* name;
        Vector3 start, motion;
        CollisionFlags flags;
        Vector3 end;
    };
    // The ends follow from the faces and the 0.08 skin. The wall's face is at 2.5, so x stops at
    // 2.5 - 0.5 - 0.08 = 1.92. The capsule's top is 2 above its feet, so under the ceiling they
    // stop at 2.5 - 2 - 0.08 = 0.42. The open case starts at z = 10, well clear of the ceiling
    // box.
    const Case cases[] = {
        {"down onto the ground", {0, 0.5f, 0}, {0, -1, 0}, CollisionFlags::Below, {0, 0.08f, 0}},
        // Without a downward part the move does not touch the ground, so it is not grounded after it.
        {"into the wall", {0, 0.08f, 0}, {4, 0, 0}, CollisionFlags::Sides, {1.92f, 0.08f, 0}},
        {"up into the ceiling", {-6, 0.08f, 0}, {0, 1, 0}, CollisionFlags::Above, {-6, 0.42f, 0}},
        {"through the open", {-6, 0.5f, 10}, {1, 0, 1}, CollisionFlags::None, {-5, 0.5f, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Placing the object anew makes each case independent of where the one before it ended.
        go->transform()->setPosition(c.start);
        EXPECT_EQ(cc->Move(c.motion), c.flags);
        EXPECT_TRUE(Equals(go->transform()->position(), c.end, 2e-3f))
            << go->transform()->position().x << " " << go->transform()->position().y;
    }
}

TEST_F(CharacterControllerTest, LargeMotionDoesNotTunnelThroughAThinWall) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    Box("pane", {2, 1, 0}, {0.02f, 2, 40});
    GameObject* go = world.CreateGameObject("cc");
    go->transform()->setPosition({0, 0.08f, 0});
    auto* cc = go->AddComponent<CharacterController>();
    cc->center = {0, 1, 0};
    // The target x = 6 is free space far behind the pane, so checking the end position alone would
    // let the capsule through. The sweep has to stop at 1.99 - 0.5 - 0.08 = 1.41.
    cc->Move({6, 0, 0});
    EXPECT_NEAR(go->transform()->position().x, 2 - 0.01f - 0.5f - cc->skinWidth, 2e-3f);
}

TEST_F(CharacterControllerTest, FallsOffALedgeWithNothingBelow) {
    Box("cliff", {-5, -0.5f, 0}, {12, 1, 10});  // edge at x = 1
    Walker* w = Character({-2, 0.1f, 0});
    w->moveVector = {3, 0, 0};
    // Half a second at speed 3 brings x to about -0.5, still on the cliff. The next 100 steps
    // carry it over the edge with more than a second left to fall.
    Steps(25);
    ASSERT_TRUE(w->character->isGrounded());
    Steps(100);
    EXPECT_FALSE(w->character->isGrounded());
    EXPECT_LT(w->transform()->position().y, -1.0f);
    EXPECT_LT(w->character->velocity().y, -5.0f);
    EXPECT_GT(w->transform()->position().x, 2.0f);  // keeps its horizontal speed while falling
}

TEST_F(CharacterControllerTest, EdgeCheckAheadStopsTheWalkBeforeTheLedge) {
    Box("cliff", {-5, -0.5f, 0}, {12, 1, 10});  // edge at x = 1
    Walker* w = Character({-2, 0.1f, 0});
    w->edgeCheck = true;
    w->moveVector = {3, 0, 0};
    // Unchecked, 100 steps of 0.06 would carry the walk to x = 4, far past the edge.
    Steps(100);
    const Vector3 p = w->transform()->position();
    // The look-ahead point leaves the ground at x = 0; the ray catches that within five steps of 0.06.
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LE(p.x, 0.3f + 1e-3f);
    EXPECT_TRUE(w->character->isGrounded());
    EXPECT_NEAR(p.y, w->character->skinWidth, 1e-3f);

    w->moveVector = {-3, 0, 0};  // walking away from the ledge is allowed again
    // The step counter stands at 100, a multiple of five, so the ray is cast in the new direction
    // at once and the walk covers about 20 x 0.06 = 1.2 units.
    Steps(20);
    EXPECT_LT(w->transform()->position().x, p.x - 0.5f);
}

TEST_F(CharacterControllerTest, StepOffsetDecidesWhichLedgesAreClimbed) {
    struct Case {
        float stepHeight, stepOffset;
        bool climbs;
    };
    for (const Case& c : {Case{0.2f, 0.3f, true}, Case{0.2f, 0.0f, false}, Case{0.6f, 0.3f, false}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.stepHeight << " offset " << c.stepOffset);
        // A world per case keeps one case's ledge out of the next.
        World local;
        auto box = [&](const Vector3& center, const Vector3& size) {
            GameObject* go = local.CreateGameObject("box");
            go->transform()->setPosition(center);
            go->AddComponent<BoxCollider>()->size = size;
        };
        box({0, -0.5f, 0}, {40, 1, 40});
        // Centred at half its height, the ledge stands on the ground with its top at stepHeight.
        box({2, c.stepHeight * 0.5f, 0}, {2, c.stepHeight, 40});  // from x = 1 to 3
        GameObject* go = local.CreateGameObject("cc");
        go->transform()->setPosition({0, 0.1f, 0});
        auto* cc = go->AddComponent<CharacterController>();
        cc->center = {0, 1, 0};
        cc->stepOffset = c.stepOffset;
        auto* walker = go->AddComponent<Walker>();
        walker->character = cc;
        // Lets the character land before it walks, so that it meets the ledge from the ground and
        // not from the air.
        local.StepFrames(10, 0.02);
        walker->moveVector = {2, 0, 0};
        local.StepFrames(50, 0.02);  // 2 units
        const Vector3 p = go->transform()->position();
        // A climber ends near x = 2, on top of the ledge. A blocked one stops near 1 - 0.5 - 0.08
        // = 0.42, below the 0.7 limit.
        if (c.climbs) {
            EXPECT_GT(p.x, 1.5f);
            EXPECT_NEAR(p.y, c.stepHeight + cc->skinWidth, 1e-3f);
            EXPECT_TRUE(cc->isGrounded());
        } else {
            EXPECT_LT(p.x, 0.7f);
            EXPECT_NEAR(p.y, cc->skinWidth, 0.02f);
        }
    }
}

TEST_F(CharacterControllerTest, IgnoresCollidersOnItsOwnHierarchyAndTriggers) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    // Covers x from 0.5 to 1.5, right across the first Move, so a trigger that blocked would
    // shorten it.
    Box("zone", {1, 1, 0}, {1, 2, 1})->isTrigger = true;
    Walker* w = Character({0, 0.08f, 0});
    GameObject* body = world.CreateGameObject("BEXO_Holder");
    // Passing false keeps the child's local pose, so the holder sits exactly on the walker and
    // moves with it.
    body->transform()->SetParent(w->transform(), false);
    body->setTag("Player");
    auto* poke = body->AddComponent<CapsuleCollider>();
    poke->center = {0, 1, 0};
    poke->radius = 0.6f;  // overlaps the controller's own capsule
    w->character->Move({2, 0, 0});
    EXPECT_TRUE(Equals(w->transform()->position(), {2, 0.08f, 0}, 1e-4f));

    // Other controllers are obstacles like any collider.
    GameObject* other = world.CreateGameObject("other");
    other->transform()->setPosition({4, 0.08f, 0});
    other->AddComponent<CharacterController>()->center = {0, 1, 0};
    w->character->Move({2, 0, 0});
    // The gap between the centres is two radii of 0.5 plus one skin width, which gives 4 - 1 -
    // 0.08 = 2.92.
    EXPECT_NEAR(w->transform()->position().x, 4 - 1 - w->character->skinWidth, 2e-3f);
}

}  // namespace
}  // namespace engine
