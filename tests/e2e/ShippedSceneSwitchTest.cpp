// The shipped main scene left for the fitting room and back through the host entry: what played resumes,
// and nothing else.
#include "e2e/ShippedModule.h"
#include "engine/render/ParticleSystem.h"

namespace {

class ShippedSceneSwitch : public shipped::ShippedModule {};

TEST_F(ShippedSceneSwitch, AfterTheFittingRoomOnlyTheEffectsThatPlayedPlayAgain) {
    StartModule();
    // A nested effect on the lobby's companion: the parent plays, one child was stopped while it played,
    // the other plays with it.
    engine::GameObject* bexo = CompanionIn("MainScene");
    engine::GameObject* sparkles = world().CreateGameObject("Sparkles", bexo->scene());
    sparkles->transform()->SetParent(bexo->transform());
    engine::GameObject* stoppedChild = world().CreateGameObject("Stopped", bexo->scene());
    stoppedChild->transform()->SetParent(sparkles->transform());
    engine::GameObject* playingChild = world().CreateGameObject("Playing", bexo->scene());
    playingChild->transform()->SetParent(sparkles->transform());
    auto* parent = sparkles->AddComponent<engine::ParticleSystem>();
    auto* stopped = stoppedChild->AddComponent<engine::ParticleSystem>();
    auto* playing = playingChild->AddComponent<engine::ParticleSystem>();
    Frames(2);
    parent->Play();
    stopped->Stop();
    ASSERT_TRUE(parent->isPlaying() && playing->isPlaying() && stopped->isStopped());

    Navigate("shop");
    ASSERT_TRUE(RunUntil([&] { return ShowsScene("FittingRoom_Scene"); }));
    Frames(30);
    Navigate("lobby");
    ASSERT_TRUE(RunUntil([&] { return ShowsScene("MainScene"); }));
    Frames(2);
    EXPECT_TRUE(parent->isPlaying());
    EXPECT_TRUE(playing->isPlaying());
    EXPECT_TRUE(stopped->isStopped());
}

}  // namespace
