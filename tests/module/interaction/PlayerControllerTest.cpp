/*
 * Checks the calls that make the companion walk: a footstep plays a sound and a dust effect, and
 * the walking calls switch an animator parameter. The fixture builds a companion with animator,
 * audio source and controller, and each test calls the controller directly and looks at those
 * components. Playback is off at load, so anything playing was started by the test.
 */
#include <memory>
#include <string>

#include "InteractionFixture.h"
#include "engine/anim/AnimatorController.h"
#include "module/interaction/PlayerController.h"

namespace {

class PlayerControllerTest : public interaction_test::InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        std::string error;
        // The controller declares isWalking because the walking tests read that parameter back. It
        // is parsed before Load and assigned before the first Step, so the animator has it when
        // frames begin.
        body = engine::AnimatorController::Parse(
            R"({"parameters": [{"name": "isWalking", "type": "bool"}], "layers": [{"states": [{"name": "Idle"}]}]})",
            "BEXO_Body", error);
        ASSERT_TRUE(body) << error;
        Load(R"({"scene": "MainScene", "objects": [
          {"name": "Dust", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": false, "loop": false}}]},
          {"name": "Companion", "components": [
            {"type": "Animator"}, {"type": "AudioSource", "fields": {"playOnAwake": false}},
            {"type": "PlayerController", "fields": {"FootEffect": "Dust"}}]}]})");
        Get<engine::Animator>("Companion")->controller = body.get();
        Step();
    }
    PlayerController* player() { return Get<PlayerController>("Companion"); }

    std::unique_ptr<engine::AnimatorController> body;
    // 4410 samples at 44100 per second last 0.1 s.
    std::unique_ptr<engine::AudioClip> left = engine::AudioClip::Create("Step_L", 4410, 1, 44100);
    std::unique_ptr<engine::AudioClip> right = engine::AudioClip::Create("Step_R", 4410, 1, 44100);
};

TEST_F(PlayerControllerTest, FootstepPlaysOneStepSoundAndTheDust) {
    // The JSON does not set AS, so the controller must have found the audio source on its own
    // object.
    EXPECT_EQ(player()->AS.get(), Get<engine::AudioSource>("Companion"));
    player()->Steps = {left.get(), right.get()};
    player()->PlayFootStep();
    EXPECT_TRUE(Get<engine::AudioSource>("Companion")->isPlaying());
    EXPECT_TRUE(Get<engine::ParticleSystem>("Dust")->isPlaying());
    // Seven frames are about 0.117 s, just past the end of the clip.
    Step(7);  // a step sound is 0.1 s long
    EXPECT_FALSE(Get<engine::AudioSource>("Companion")->isPlaying());
}

TEST_F(PlayerControllerTest, WithoutStepSoundsOnlyTheDustPlays) {
    player()->PlayFootStep();
    EXPECT_FALSE(Get<engine::AudioSource>("Companion")->isPlaying());
    EXPECT_TRUE(Get<engine::ParticleSystem>("Dust")->isPlaying());
}

TEST_F(PlayerControllerTest, WalkingSwitchesSetTheAnimatorBool) {
    auto* animator = Get<engine::Animator>("Companion");
    player()->StartWalking();
    EXPECT_TRUE(animator->GetBool("isWalking"));
    player()->EndingWalk();
    EXPECT_FALSE(animator->GetBool("isWalking"));
    // Sets the flag again so that EndStep has something to clear; it ends the walk just as
    // EndingWalk does.
    player()->StartWalking();
    player()->EndStep();
    EXPECT_FALSE(animator->GetBool("isWalking"));
}

}  // namespace
