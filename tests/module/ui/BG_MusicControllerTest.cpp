/*
 * Checks the background music: the order of the playlist, pausing, muting and an empty list. The
 * fixture puts a source and the controller on one object with three very short clips, and the
 * tests step the world and watch which clip the source holds. No frame runs during the setup, so a
 * test can still change the playlist before the controller starts.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "module/ui/BG_MusicController.h"

namespace {

class BG_MusicControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            clips.push_back(engine::AudioClip::Create("Track" + std::to_string(i), 4410 * (i + 1), 1, 44100));
        go = world.CreateGameObject("BG_Music");
        source = go->AddComponent<engine::AudioSource>();
        // With this off, playback can only be started by the controller.
        source->playOnAwake = false;
        music = go->AddComponent<BG_MusicController>();
        for (const auto& clip : clips) music->BGM.emplace_back(clip.get());
    }

    engine::World world;
    std::vector<std::unique_ptr<engine::AudioClip>> clips;  // 0.1 s, 0.2 s and 0.3 s
    engine::GameObject* go = nullptr;
    engine::AudioSource* source = nullptr;
    BG_MusicController* music = nullptr;
};

TEST_F(BG_MusicControllerTest, ThePlaylistLoopsThroughItsTracksInOrder) {
    std::vector<std::string> played;
    world.StepFrames(1);
    // The fifth track begins after 0.1 + 0.2 + 0.3 + 0.1 = 0.7 s, well within 200 frames; the
    // limit only ends a run in which the music stops.
    for (int frame = 0; frame < 200 && played.size() < 5; ++frame) {
        const std::string name = source->clip ? source->clip->name() : "";
        // A name is added only when it differs from the last one, so a track counts once however
        // many frames it plays.
        if (source->isPlaying() && (played.empty() || played.back() != name)) played.push_back(name);
        world.Step(1.0 / 60.0);
    }
    EXPECT_EQ(played, (std::vector<std::string>{"Track0", "Track1", "Track2", "Track0", "Track1"}));
}

TEST_F(BG_MusicControllerTest, APausedTrackIsWaitedForNotSkipped) {
    world.StepFrames(1);
    source->Pause();
    // Ten times the length of the first track, so a controller that took a pause for the end would
    // have moved on.
    world.StepSeconds(1.0);
    EXPECT_EQ(source->clip.get(), clips[0].get());
    source->UnPause();
    // At most 0.1 s of the first track is left and the second lasts 0.2 s, so 0.15 s ends inside
    // the second.
    world.StepSeconds(0.15);
    EXPECT_EQ(source->clip.get(), clips[1].get());
}

TEST_F(BG_MusicControllerTest, MuteAndUnmuteRestoreTheMusicVolumeOnSliderAndButton) {
    auto on = std::make_unique<engine::Texture2D>(1, 1), off = std::make_unique<engine::Texture2D>(1, 1);
    engine::GameObject* row = world.CreateGameObject("MusicRow");
    auto* slider = row->AddComponent<engine::Slider>();
    auto* button = row->AddComponent<engine::Image>();
    // The slider reports back to the controller, so moving it to 0 while muting must not wipe out
    // the remembered 0.7.
    slider->onValueChanged.AddListener([this](float v) { music->ControlVolume(v); });
    music->BGSlider.emplace_back(slider);
    music->BGMBtn.emplace_back(button);
    music->BGMOn = on.get();
    music->BGMOff = off.get();
    world.StepFrames(1);
    source->setVolume(0.7f);

    music->Muting();
    EXPECT_FLOAT_EQ(source->volume(), 0.0f);
    EXPECT_FLOAT_EQ(slider->value(), 0.0f);
    EXPECT_EQ(button->sprite.get(), off.get());
    music->Muting();
    EXPECT_FLOAT_EQ(source->volume(), 0.7f);
    EXPECT_FLOAT_EQ(slider->value(), 0.7f);
    EXPECT_EQ(button->sprite.get(), on.get());
}

TEST_F(BG_MusicControllerTest, AnEmptyPlaylistPlaysNothing) {
    // Cleared before the first frame, so the controller starts without any track.
    music->BGM.clear();
    world.StepFrames(3);
    EXPECT_FALSE(source->isPlaying());
}

}  // namespace
