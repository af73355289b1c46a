/*
 * Declares the sound-effect volume component: the source list it acts on, the panels, sliders and
 * buttons it updates, and its mute state.
 */
#pragma once
// The settings panels' sound-effects volume and mute, over a list of audio sources.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Texture2D.h"

namespace engine {
class AudioSource;
class Image;
class Slider;
}  // namespace engine

class AudioControl : public engine::Component {
    ENGINE_COMPONENT(AudioControl, engine::Component)

public:
    std::vector<engine::Ref<engine::AudioSource>> audioSourcesList;
    std::vector<engine::Ref<engine::GameObject>> Settings;
    engine::Ref<engine::Texture2D> AudioOn;
    engine::Ref<engine::Texture2D> AudioOff;
    // Entry i belongs to the slider at index i of `AudioSlider`.
    std::vector<engine::Ref<engine::Image>> AudioBtn;
    std::vector<engine::Ref<engine::Slider>> AudioSlider;
    // The level that unmuting restores; it starts at 1.
    float lastVolume = 1;
    // Changed only by Muting; calling MuteVolume directly leaves it as it is.
    bool _isMute = false;

    static void Describe(engine::TypeBuilder<AudioControl>& t);

    void SearchAgain();
    void AddIntoAudioList(engine::GameObject* go);
    void ClearAllList();
    void ControlVolume(float volume);
    void MuteVolume(float volume);
    void UpdateLastVolume();
    void Muting();
    void OpenSettings();
    void CloseSettings();
};
