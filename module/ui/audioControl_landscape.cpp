/*
 * Sets one volume on a stored list of audio sources and mutes or restores them through a toggle.
 * SearchAgain replaces the list with a snapshot of the world's sources, so a source that appears
 * later is not affected until it is added or the search runs again. Muting reads the volume to
 * restore from the first listed source, then moves the slider to match.
 */
#include "module/ui/audioControl_landscape.h"

#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "module/ui/SoundVolume.h"

ENGINE_REGISTER_COMPONENT(audioControl_landscape)

using Control = audioControl_landscape;

void audioControl_landscape::Describe(engine::TypeBuilder<audioControl_landscape>& t) {
    t.Field("audioSourcesList", &Control::audioSourcesList)
        .Field("Settings", &Control::Settings)
        .Field("AudioOn", &Control::AudioOn)
        .Field("AudioOff", &Control::AudioOff)
        .Field("AudioBtn", &Control::AudioBtn)
        .Field("AudioSlider", &Control::AudioSlider)
        .Field("lastVolume", &Control::lastVolume)
        .Method("SearchAgain", &Control::SearchAgain)
        .Method("ClearAllList", &Control::ClearAllList)
        .Method("ControlVolume", &Control::ControlVolume)
        .Method("MuteVolume", &Control::MuteVolume)
        .Method("UpdateLastVolume", &Control::UpdateLastVolume)
        .Method("Muting", &Control::Muting)
        .Method("OpenSettings", &Control::OpenSettings)
        .Method("CloseSettings", &Control::CloseSettings);
}

void Control::SearchAgain() {
    audioSourcesList = sound_volume::ActiveSourcesExceptMusic(world());
}

void Control::AddIntoAudioList(engine::GameObject* go) {
    // A null object, or one without an audio source, is ignored; adding the same object twice
    // lists its source twice.
    if (!go) return;
    if (auto* source = go->GetComponent<engine::AudioSource>()) audioSourcesList.emplace_back(source);
}

void Control::ClearAllList() {
    audioSourcesList.clear();
}

void Control::ControlVolume(float volume) {
    sound_volume::SetVolume(audioSourcesList, volume);
}

void Control::MuteVolume(float volume) {
    // The old volume must be read before the sources are overwritten, or the new value would be
    // remembered as the one to restore.
    UpdateLastVolume();
    sound_volume::SetVolume(audioSourcesList, volume);
}

void Control::UpdateLastVolume() {
    lastVolume = sound_volume::FirstVolume(audioSourcesList, lastVolume);
}

void Control::Muting() {
    // From a first source at 0.6, the first call stores 0.6 and sets 0; the second sets 0.6 on
    // every listed source and on the slider.
    if (_isMute) {
        sound_volume::SetVolume(audioSourcesList, lastVolume);
        _isMute = false;
        if (engine::Slider* slider = AudioSlider.get()) slider->setValue(lastVolume);
        return;
    }
    MuteVolume(0);
    _isMute = true;
    if (engine::Slider* slider = AudioSlider.get()) slider->setValue(0);
}

void Control::OpenSettings() {
    if (engine::GameObject* go = Settings.get()) go->SetActive(true);
}

void Control::CloseSettings() {
    if (engine::GameObject* go = Settings.get()) go->SetActive(false);
}
