#include "InteractionFixture.h"
#include "engine/tween/Tweens.h"
#include "module/interaction/FollowPosition.h"

namespace {

class FollowPositionTest : public interaction_test::InteractionFixture {};

TEST_F(FollowPositionTest, ShadowFollowsItsTargetAtTheHeightOffsetAfterTheFramesMoves) {
    Load(R"({"scene": "MainScene", "objects": [
      {"name": "Body", "position": [1, 2, 3]},
      {"name": "sahdow", "components": [{"type": "FollowPosition", "fields": {"target": "Body", "TargetY": -0.052}}]}]})");
    engine::Transform* body = Object("Body")->transform();
    engine::Transform* shadow = Object("sahdow")->transform();
    Step();
    EXPECT_TRUE(engine::Equals(shadow->position(), engine::Vector3{1, 2 - 0.052f, 3}, 1e-6f));

    // A tween moves the body in the frame; the shadow is already there at the end of that frame.
    engine::tween::Move(*body, {4, 0, -2}, 0.1f);
    Step(10);
    EXPECT_TRUE(engine::Equals(body->position(), engine::Vector3{4, 0, -2}, 1e-5f));
    Get<FollowPosition>("sahdow")->TargetY = -0.025f;
    Step();
    EXPECT_TRUE(engine::Equals(shadow->position(), engine::Vector3{4, -0.025f, -2}, 1e-5f));

    world.DestroyImmediate(Object("Body"));
    Step();  // without a target it stays put
    EXPECT_TRUE(engine::Equals(shadow->position(), engine::Vector3{4, -0.025f, -2}, 1e-5f));
}

}  // namespace
