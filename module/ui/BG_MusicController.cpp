/*
 * Plays a list of music tracks in an endless cycle and handles their volume and mute. Start finds
 * the audio source and begins the first track; PlayNextTrack then starts a task that waits for the
 * end, advances the index and calls PlayNextTrack again. The mute switch saves the volume before
 * silencing and brings sliders and button pictures into line.
 */
#include "module/ui/BG_MusicController.h"

#include "engine/audio/AudioSource.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"

ENGINE_REGISTER_COMPONENT(BG_MusicController)

using Music = BG_MusicController;

void BG_MusicController::Describe(engine::TypeBuilder<BG_MusicController>& t) {
    t.Field("BGM", &Music::BGM)
        .Field("BGMOn", &Music::BGMOn)
        .Field("BGMOff", &Music::BGMOff)
        .Field("BGMBtn", &Music::BGMBtn)
        .Field("BGSlider", &Music::BGSlider)
        .Field("lastVolume", &Music::lastVolume)
        .Method("PlayNextTrack", &Music::PlayNextTrack)
        .Method("Muting", &Music::Muting)
        .Method("MuteVolume", &Music::MuteVolume)
        .Method("ControlVolume", &Music::ControlVolume)
        .Method("UpdateLastVolume", &Music::UpdateLastVolume);
}

void Music::Start() {
    // Needed before the first track, because PlayNextTrack does nothing without a source.
    AS = GetComponent<engine::AudioSource>();
    if (!BGM.empty()) PlayNextTrack();
}

// Plays the track at the current index without advancing it; WaitForTrackEnd does that. An early
// return starts no new wait, so the cycle ends there.
void Music::PlayNextTrack() {
    engine::AudioSource* source = AS.get();
    if (!source || currentTrackIndex < 0 || currentTrackIndex >= static_cast<int>(BGM.size())) return;
    source->clip = BGM[static_cast<std::size_t>(currentTrackIndex)];
    source->Play();
    StartCoroutine(WaitForTrackEnd());
}

engine::Task Music::WaitForTrackEnd() {
    // A paused source (the scene it plays in is hidden) is waited for, not skipped.
    const engine::Ref<engine::AudioSource> source = AS;
    // At least one frame passes before the first check, so a clip that ends at once can't chain
    // into the next within the same frame.
    do {
        co_await engine::NextFrame{};
    } while (source.get() && (source->isPlaying() || source->isPaused()));
    if (!source.get()) co_return;
    // Wraps to the start: with three tracks, index 2 gives (2 + 1) % 3 = 0. A single track
    // repeats.
    currentTrackIndex = (currentTrackIndex + 1) % static_cast<int>(BGM.size());
    PlayNextTrack();
}

void Music::MuteVolume(float volume) {
    // Saved first, or the muted level would become the one to restore.
    UpdateLastVolume();
    if (engine::AudioSource* source = AS.get()) source->setVolume(volume);
}

void Music::ControlVolume(float volume) {
    if (engine::AudioSource* source = AS.get()) source->setVolume(volume);
}

void Music::UpdateLastVolume() {
    if (engine::AudioSource* source = AS.get()) lastVolume = source->volume();
}

void Music::Muting() {
    // Kept in a local because `_isMute` changes before the sliders and pictures are chosen.
    const bool unmute = _isMute;
    if (unmute) {
        ControlVolume(lastVolume);
        _isMute = false;
    } else {
        MuteVolume(0);
        _isMute = true;
    }
    const float shown = unmute ? lastVolume : 0;
    for (std::size_t i = 0; i < BGSlider.size(); ++i) {
        if (engine::Slider* slider = BGSlider[i].get()) slider->setValue(shown);
        if (i < BGMBtn.size()) {
            if (engine::Image* button = BGMBtn[i].get()) button->sprite = unmute ? BGMOn : BGMOff;
        }
    }
}
