/*
 * Applies one volume to a list of sound-effect sources and mutes or restores them together with
 * their sliders and button pictures. The list is filled by SearchAgain or AddIntoAudioList and has
 * to be current before a volume call, since only listed sources are passed on. Muting switches
 * between the two states and relies on `lastVolume`, saved just before silencing.
 */
#include "module/ui/AudioControl.h"

#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "module/ui/SoundVolume.h"

ENGINE_REGISTER_COMPONENT(AudioControl)

void AudioControl::Describe(engine::TypeBuilder<AudioControl>& t) {
    t.Field("audioSourcesList", &AudioControl::audioSourcesList)
        .Field("Settings", &AudioControl::Settings)
        .Field("AudioOn", &AudioControl::AudioOn)
        .Field("AudioOff", &AudioControl::AudioOff)
        .Field("AudioBtn", &AudioControl::AudioBtn)
        .Field("AudioSlider", &AudioControl::AudioSlider)
        .Field("lastVolume", &AudioControl::lastVolume)
        .Method("SearchAgain", &AudioControl::SearchAgain)
        .Method("ClearAllList", &AudioControl::ClearAllList)
        .Method("ControlVolume", &AudioControl::ControlVolume)
        .Method("MuteVolume", &AudioControl::MuteVolume)
        .Method("UpdateLastVolume", &AudioControl::UpdateLastVolume)
        .Method("Muting", &AudioControl::Muting)
        .Method("OpenSettings", &AudioControl::OpenSettings)
        .Method("CloseSettings", &AudioControl::CloseSettings);
}

void AudioControl::SearchAgain() {
    // Replaces the list, so a source added by hand remains only if this search finds it too.
    audioSourcesList = sound_volume::ActiveSourcesExceptMusic(world());
}

// A null object or one without an audio source is ignored. Duplicates aren't checked, so adding an
// object twice lists its source twice.
void AudioControl::AddIntoAudioList(engine::GameObject* go) {
    if (!go) return;
    if (auto* source = go->GetComponent<engine::AudioSource>()) audioSourcesList.emplace_back(source);
}

void AudioControl::ClearAllList() {
    audioSourcesList.clear();
}

void AudioControl::ControlVolume(float volume) {
    sound_volume::SetVolume(audioSourcesList, volume);
}

void AudioControl::MuteVolume(float volume) {
    // Must come before the volume changes; otherwise the muted level would be saved and unmuting
    // would restore silence.
    UpdateLastVolume();
    sound_volume::SetVolume(audioSourcesList, volume);
}

void AudioControl::UpdateLastVolume() {
    // One number is kept for the whole list, not one per source.
    lastVolume = sound_volume::FirstVolume(audioSourcesList, lastVolume);
}

void AudioControl::Muting() {
    if (_isMute) {
        sound_volume::SetVolume(audioSourcesList, lastVolume);
        _isMute = false;
        for (std::size_t i = 0; i < AudioSlider.size(); ++i) {
            if (engine::Slider* slider = AudioSlider[i].get()) slider->setValue(lastVolume);
            // Buttons are matched to sliders by index. With three sliders and two buttons, the
            // third slider is still set and no button is looked up for it.
            if (i < AudioBtn.size()) {
                if (engine::Image* button = AudioBtn[i].get()) button->sprite = AudioOn;
            }
        }
        return;
    }
    MuteVolume(0);
    _isMute = true;
    for (std::size_t i = 0; i < AudioSlider.size(); ++i) {
        if (engine::Slider* slider = AudioSlider[i].get()) slider->setValue(0);
        if (i < AudioBtn.size()) {
            if (engine::Image* button = AudioBtn[i].get()) button->sprite = AudioOff;
        }
    }
}

void AudioControl::OpenSettings() {
    for (const auto& panel : Settings) {
        // An empty or dead reference is skipped, so the remaining panels still open.
        if (engine::GameObject* go = panel.get()) go->SetActive(true);
    }
}

void AudioControl::CloseSettings() {
    for (const auto& panel : Settings) {
        if (engine::GameObject* go = panel.get()) go->SetActive(false);
    }
}
