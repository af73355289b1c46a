/*
 * Runs one source through the mixer without an audio device and checks that the voice count and
 * the peak level follow what the source does. The same source plays a one-shot, is muted, paused
 * and resumed, and then loops a clip until it is stopped. World steps move both source and output,
 * so the two must agree on when a sound has ended.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {
namespace {

TEST(AudioOutput, SilentMixerKeepsTheSourcesTimingVolumeMuteAndPause) {
    World world;
    auto clip = AudioClip::Create("Half", 500, 1, 1000);  // 0.5 s of 0.5
    clip->SetData(std::vector<float>(500, 0.5f), 0);
    GameObject* go = world.CreateGameObject("Sfx");
    // Kept inactive while it is set up, so playOnAwake is already false when activation wakes the
    // source.
    go->SetActive(false);
    auto* source = go->AddComponent<AudioSource>();
    source->playOnAwake = false;
    source->setVolume(0.5f);
    go->SetActive(true);
    auto& output = world.Service<AudioOutput>();
    EXPECT_FALSE(output.hasDevice());

    source->PlayOneShot(clip.get(), 1);
    world.Step(0.1);
    EXPECT_EQ(output.voices(), 1u);
    // Samples of 0.5 at a source volume of 0.5 and a one-shot scale of 1 give a peak of 0.25.
    EXPECT_NEAR(output.lastPeak(), 0.25f, 1e-4f);
    source->mute = true;
    world.Step(0.1);
    EXPECT_EQ(output.lastPeak(), 0.0f);
    source->mute = false;
    source->Pause();
    // These steps last 1 s, twice the clip, so a voice that is still counted shows that the pause
    // holds its position and not just its sound.
    world.StepFrames(10, 0.1);  // held while paused
    EXPECT_EQ(output.voices(), 1u);
    EXPECT_EQ(output.lastPeak(), 0.0f);
    source->UnPause();
    world.StepFrames(3, 0.1);
    EXPECT_EQ(output.voices(), 1u);
    world.Step(0.1);  // 0.5 s heard: the one-shot has ended, as it has for the source
    EXPECT_EQ(output.voices(), 0u);
    EXPECT_FALSE(source->isPlaying());

    source->clip = clip.get();
    source->loop = true;
    source->Play();
    world.StepFrames(20, 0.1);
    EXPECT_EQ(output.voices(), 1u);  // a looping clip goes on
    source->Stop();
    world.Step(0.1);
    EXPECT_EQ(output.voices(), 0u);
    EXPECT_EQ(output.lastPeak(), 0.0f);
}

}  // namespace
}  // namespace engine
