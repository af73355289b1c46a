// The companion walking on the island under the joystick, on the shipped content: the walking animation's
// events reach the companion's player controller (footsteps and dust), and the walk switches set the body's
// state machine.
#include "e2e/ShippedModule.h"
#include "engine/anim/Animator.h"
#include "engine/render/ParticleSystem.h"
#include "module/interaction/PlayerController.h"

namespace {

class ShippedWalk : public shipped::ShippedModule {};

TEST_F(ShippedWalk, WalkingOnTheIslandRaisesDustAndTheWalkSwitchesDriveTheBody) {
    StartModule();
    Navigate("island");
    Frames(60);
    engine::GameObject* bexo = CompanionIn("MainScene");
    auto* player = bexo->GetComponent<PlayerController>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->enabled());
    auto* body = bexo->transform()->Find("BEXO_Holder")->gameObject()->GetComponent<engine::Animator>();
    auto* dust = bexo->transform()->Find("Dust_PS")->gameObject()->GetComponent<engine::ParticleSystem>();
    ASSERT_NE(dust, nullptr);
    EXPECT_FALSE(dust->isPlaying());

    script.SetJoystick({0, 1});
    ASSERT_TRUE(RunUntil([&] { return body->GetCurrentAnimatorStateInfo(0).IsName("Walk"); }, 600));
    EXPECT_TRUE(RunUntil([&] { return dust->isPlaying(); }, 120));
    script.SetJoystick({0, 0});
    ASSERT_TRUE(RunUntil([&] { return body->GetCurrentAnimatorStateInfo(0).IsName("Idle"); }, 600));

    // The controller's own walk switches reach the body it sits above.
    player->StartWalking();
    EXPECT_TRUE(body->GetBool("isWalking"));
    player->EndStep();
    EXPECT_FALSE(body->GetBool("isWalking"));
}

}  // namespace
