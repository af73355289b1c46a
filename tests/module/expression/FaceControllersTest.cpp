// The simple face components and the mood particles.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/ParticleSystem.h"
#include "module/expression/EmotionParticle.h"
#include "module/expression/FaceAssets.h"
#include "module/expression/FacialCycleController.h"
#include "module/expression/FacialEmotionController.h"

namespace {

// The first frame resets the index and shows face 0; after that each message moves on by one and
// wraps at the end of the list.
TEST(FacialCycleController, StartShowsTheFirstFaceAndEachCallTheNextWrappingRound) {
    engine::World world;
    expression_test::FaceAssets assets;
    engine::GameObject* go = world.CreateGameObject("Face");
    auto* cycle = go->AddComponent<FacialCycleController>();
    cycle->BEXO_Emotion = assets.material;
    cycle->FacesTexture = assets.FlipBook("face", 3);
    // Starts away from 0 so that the check after the first frame proves a reset and not just a
    // default value.
    cycle->CurrentFace = 2;
    world.Step(1.0 / 60);
    EXPECT_EQ(cycle->CurrentFace, 0);
    EXPECT_EQ(assets.Face(), "face_0");

    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        go->SendMessage("CycleThroughEmotion");
        shown.push_back(assets.Face());
    }
    // With three textures and index 0 showing, five calls give 1, 2, 0, 1, 2, so the wrap is
    // crossed once and the order holds after it.
    EXPECT_EQ(shown, (std::vector<std::string>{"face_1", "face_2", "face_0", "face_1", "face_2"}));
}

TEST(FacialCycleController, AnEmptyListShowsNothing) {
    engine::World world;
    expression_test::FaceAssets assets;
    auto* cycle = world.CreateGameObject("Face")->AddComponent<FacialCycleController>();
    // FacesTexture stays empty here, so neither the start nor a cycle call has an entry to show:
    // the index must stay 0 and the emission map unset.
    cycle->BEXO_Emotion = assets.material;
    world.Step(1.0 / 60);
    cycle->CycleThroughEmotion();
    EXPECT_EQ(cycle->CurrentFace, 0);
    EXPECT_EQ(assets.Face(), "");
}

TEST(FacialEmotionController, StartsIdleAndEachMoodShowsItsFace) {
    engine::World world;
    expression_test::FaceAssets assets;
    engine::GameObject* go = world.CreateGameObject("Face");
    auto* moods = go->AddComponent<FacialEmotionController>();
    moods->BEXO_Emotion = assets.material;
    moods->IdleFace = assets.Texture("idle");
    moods->HappyFace = assets.Texture("happy");
    moods->PainFace = assets.Texture("pain");
    moods->AngryFace = assets.Texture("angry");
    moods->DizzyFace = assets.Texture("dizzy");
    moods->SleepFace = assets.Texture("sleep");
    moods->ShockedFace = assets.Texture("shocked");
    moods->LoveFace = assets.FlipBook("love", 3);
    world.Step(1.0 / 60);
    EXPECT_EQ(assets.Face(), "idle");

    // The methods are sent by name, as scene events would do it. Idle comes last, because it is
    // already showing at the start and only a return from another face proves that it works.
    const std::pair<const char*, const char*> cases[] = {
        {"ChangeToHappyFace", "happy"},    {"ChangeToPainEmotion", "pain"},
        {"ChangeToAngryEmotion", "angry"}, {"ChangeToDizzyEmotion", "dizzy"},
        {"ChangeToSleepFace", "sleep"},    {"ChangeToShockedFace", "shocked"},
        {"ChangeToIdleEmotion", "idle"},
    };
    for (const auto& [method, face] : cases) {
        go->SendMessage(method);
        EXPECT_EQ(assets.Face(), face) << method;
    }

    // The love face is drawn at random from its three textures, so the test collects the names
    // seen. If the draw is even, the chance that 60 calls miss one of them is about 3 * (2/3)^60,
    // below one in a billion.
    std::set<std::string> loves;
    for (int i = 0; i < 60; ++i) {
        moods->ChangeToLoveEmotion();
        loves.insert(assets.Face());
    }
    EXPECT_EQ(loves, (std::set<std::string>{"love_0", "love_1", "love_2"}));
}

TEST(EmotionParticle, EachMoodPlaysOnlyItsEffectAndStopSleepClearsTheSleepEffect) {
    engine::World world;
    engine::GameObject* go = world.CreateGameObject("BEXO_Holder");
    auto* moods = go->AddComponent<EmotionParticle>();
    auto effect = [&](const char* name) {
        auto* ps = world.CreateGameObject(name)->AddComponent<engine::ParticleSystem>();
        // Without this an effect could be playing before any mood asked for it, and the isPlaying
        // checks would prove nothing.
        ps->playOnAwake = false;
        return ps;
    };
    moods->LovePS = effect("Love");
    moods->DustPS = effect("Dust");
    moods->DizzyPS = effect("Dizzy");
    moods->AngryPS = effect("Angry");
    moods->SleepPS = effect("Sleep");
    const std::vector<engine::ParticleSystem*> all{moods->LovePS.get(), moods->DustPS.get(),
                                                   moods->DizzyPS.get(), moods->AngryPS.get(),
                                                   moods->SleepPS.get()};
    const std::pair<const char*, engine::ParticleSystem*> cases[] = {
        {"ShowEmotion", moods->LovePS.get()}, {"PlayDustParticle", moods->DustPS.get()},
        {"ShowDizzy", moods->DizzyPS.get()},  {"ShowAngry", moods->AngryPS.get()},
        {"PlaySleep", moods->SleepPS.get()},
    };
    for (const auto& [method, played] : cases) {
        // Stops and clears all five first, so an effect left over from the previous case can't be
        // taken for one started by this message.
        for (auto* ps : all) ps->Stop(false, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
        go->SendMessage(method);
        for (auto* ps : all)
            EXPECT_EQ(ps->isPlaying(), ps == played) << method << " / " << ps->gameObject()->name();
    }

    // PlaySleep was the last case, so the sleep effect is still running. The assertion after this
    // second makes sure there are particles to clear; otherwise the final count of 0 would hold
    // without StopSleep doing anything.
    world.StepSeconds(1);
    ASSERT_GT(moods->SleepPS->particleCount(), 0);
    moods->StopSleep();
    EXPECT_TRUE(moods->SleepPS->isStopped());
    EXPECT_EQ(moods->SleepPS->particleCount(), 0);
}

}  // namespace
