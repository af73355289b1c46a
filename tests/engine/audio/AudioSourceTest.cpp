/*
 * Steps a world and checks when a source counts as playing, where in its clip it stands and how
 * its volume is limited. The fixture's clip lasts 1 s, so ten steps of 0.1 s make one full pass.
 * Sources come from Make, which settles their options before they wake. The last test needs no
 * world: it reads and writes an AudioClip across its end.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {
namespace {

class AudioSourceTest : public ::testing::Test {
protected:
    // Adds the source to an inactive object and activates it last, because activation is what
    // starts a playOnAwake source; its clip and flags must be set by then. The source gets a plain
    // pointer, and the clip stays with the fixture.
    AudioSource* Make(const char* name, bool playOnAwake, bool loop = false) {
        GameObject* go = world.CreateGameObject(name);
        go->SetActive(false);
        auto* source = go->AddComponent<AudioSource>();
        source->clip = clip.get();
        source->playOnAwake = playOnAwake;
        source->loop = loop;
        go->SetActive(true);
        return source;
    }
    World world;
    // One second at 100 Hz.
    std::unique_ptr<AudioClip> clip = AudioClip::Create("Poke", 100, 1, 100);
};

TEST_F(AudioSourceTest, ClipPlaysToItsEndOrWrapsWhenLooping) {
    struct Case {
        bool loop;
        bool playingAfter;
        float timeAfter;
    };
    // Twelve steps make 1.2 s: a looping source stands 0.2 s into its second pass, while the other
    // has stopped and gone back to 0.
    for (const Case& c : {Case{false, false, 0.0f}, Case{true, true, 0.2f}}) {
        AudioSource* source = Make("Sfx", true, c.loop);
        world.StepFrames(9, 0.1);
        EXPECT_TRUE(source->isPlaying()) << c.loop;
        EXPECT_NEAR(source->time(), 0.9f, 1e-4f) << c.loop;
        world.StepFrames(3, 0.1);
        EXPECT_EQ(source->isPlaying(), c.playingAfter) << c.loop;
        EXPECT_NEAR(source->time(), c.timeAfter, 1e-4f) << c.loop;
        // Removed at once, so the first case's source does not run on through the steps of the
        // second.
        world.DestroyImmediate(source->gameObject());
    }
}

TEST_F(AudioSourceTest, PauseHoldsThePositionUnPauseResumesAndPlayRestarts) {
    AudioSource* source = Make("Music", true);
    world.StepFrames(3, 0.1);
    source->Pause();
    // A paused source does not count as playing; isPaused tells it apart from a stopped one.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(source->isPaused());
    world.StepFrames(5, 0.1);
    EXPECT_NEAR(source->time(), 0.3f, 1e-4f);
    source->UnPause();
    world.Step(0.1);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.4f, 1e-4f);
    // Play starts again from 0, where UnPause had gone on from the held 0.3 s to 0.4 s.
    source->Play();
    EXPECT_EQ(source->time(), 0.0f);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, DeactivationStopsAPlayingSourceAndKeepsAPausedOnePaused) {
    AudioSource* paused = Make("Paused", true);
    AudioSource* playing = Make("Playing", true);
    AudioSource* silent = Make("Silent", false);
    world.StepFrames(2, 0.1);
    paused->Pause();
    for (auto* s : {paused, playing, silent}) s->gameObject()->SetActive(false);
    for (auto* s : {paused, playing, silent}) s->gameObject()->SetActive(true);
    EXPECT_TRUE(paused->isPaused());
    EXPECT_FALSE(playing->isPlaying());
    EXPECT_FALSE(silent->isPlaying());  // playOnAwake is for the first activation only
    paused->UnPause();
    EXPECT_TRUE(paused->isPlaying());
    // Two steps before the pause gave 0.2 s, and the position has outlived the deactivation.
    EXPECT_NEAR(paused->time(), 0.2f, 1e-4f);
}

TEST_F(AudioSourceTest, OneShotCountsAsPlayingUntilItsClipEnds) {
    AudioSource* source = Make("Steps", false);
    // Without a clip of its own the source can still play a one-shot, which brings its own clip.
    source->clip = nullptr;
    source->Play();
    EXPECT_FALSE(source->isPlaying());                  // nothing to play
    auto step = AudioClip::Create("Step", 50, 1, 100);  // half a second
    source->PlayOneShot(step.get(), 0.5f);
    EXPECT_TRUE(source->isPlaying());
    world.StepFrames(4, 0.1);
    EXPECT_TRUE(source->isPlaying());
    world.StepFrames(2, 0.1);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, VolumeStaysBetweenZeroAndOne) {
    AudioSource* source = Make("Sfx", false);
    // A volume in range comes back unchanged; one outside it is set to the nearer end and not
    // refused.
    for (auto [in, out] : {std::pair{0.4f, 0.4f}, std::pair{-1.0f, 0.0f}, std::pair{3.0f, 1.0f}}) {
        source->setVolume(in);
        EXPECT_EQ(source->volume(), out) << in;
    }
}

TEST(AudioClip, DataReadsAndWritesWrapAroundTheEnd) {
    auto clip = AudioClip::Create("Mic", 4, 2, 16000);
    EXPECT_EQ(clip->samples(), 4);
    EXPECT_EQ(clip->channels(), 2);
    // samples counts frames, not single values: 4 frames of 2 channels hold 8 floats but last
    // 4/16000 s.
    EXPECT_FLOAT_EQ(clip->length(), 4.0f / 16000.0f);
    // Offsets count frames too. Frame 3 takes 1 and 2, the rest wraps into frames 0 and 1, and
    // frame 2 keeps its zeros.
    clip->SetData({1, 2, 3, 4, 5, 6}, 3);  // frames 3, 0, 1
    EXPECT_EQ(clip->data(), (std::vector<float>{3, 4, 5, 6, 0, 0, 1, 2}));
    std::vector<float> out(4);
    // A negative offset counts back from the end, and the size of out sets how much is read: 4
    // floats are 2 frames.
    clip->GetData(out, -1);  // frame 3, then 0
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace engine
