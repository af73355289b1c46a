/*
 * Declares the state that playback, mute and volume share: one audio source, the clip list with a
 * current index, and a remembered volume kept apart from the mute flag, beginning unmuted at
 * volume 1 and index 0.
 */
#pragma once
// The background music: a playlist looping through its clips in order, with its own volume and mute.
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/render/Texture2D.h"

namespace engine {
// Only references to these types are held here, so declarations are enough.
class AudioSource;
class Image;
class Slider;
}  // namespace engine

class BG_MusicController : public engine::Component {
    ENGINE_COMPONENT(BG_MusicController, engine::Component)

public:
    engine::Ref<engine::AudioSource> AS;
    std::vector<engine::Ref<engine::AudioClip>> BGM;
    bool _isMute = false;
    engine::Ref<engine::Texture2D> BGMOn;
    engine::Ref<engine::Texture2D> BGMOff;
    std::vector<engine::Ref<engine::Image>> BGMBtn;
    std::vector<engine::Ref<engine::Slider>> BGSlider;
    float lastVolume = 1;
    int currentTrackIndex = 0;

    static void Describe(engine::TypeBuilder<BG_MusicController>& t);
    void Start() override;

    void PlayNextTrack();
    void Muting();
    void MuteVolume(float volume);
    void ControlVolume(float volume);
    void UpdateLastVolume();

private:
    engine::Task WaitForTrackEnd();
};
