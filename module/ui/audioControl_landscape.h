/*
 * Holds the list of sources, the remembered volume and the mute flag that the volume and mute
 * operations share.
 */
#pragma once
// The landscape settings panel's sound-effects volume and mute: one panel, one slider, no button pictures.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Texture2D.h"

namespace engine {
class AudioSource;
class Image;
class Slider;
}  // namespace engine

class audioControl_landscape : public engine::Component {
    ENGINE_COMPONENT(audioControl_landscape, engine::Component)

public:
    // Filled by SearchAgain or AddIntoAudioList; entries may outlive their sources, so each is
    // checked before use.
    std::vector<engine::Ref<engine::AudioSource>> audioSourcesList;
    engine::Ref<engine::GameObject> Settings;
    engine::Ref<engine::Texture2D> AudioOn;
    engine::Ref<engine::Texture2D> AudioOff;
    std::vector<engine::Ref<engine::Image>> AudioBtn;
    engine::Ref<engine::Slider> AudioSlider;
    // The level that unmuting restores; it stays as it is when the list is empty.
    float lastVolume = 1;
    // Changed by Muting alone; a direct MuteVolume call leaves it as it was.
    bool _isMute = false;

    static void Describe(engine::TypeBuilder<audioControl_landscape>& t);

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
