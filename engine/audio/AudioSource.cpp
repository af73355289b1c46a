/*
 * Keeps the play state that callers query and tells the world's AudioOutput which voices to start
 * or stop. The two run side by side: Update counts seconds here while the mixer moves its own
 * sample positions, both at unscaled time multiplied by the absolute pitch. A change to the speed
 * rule in one place therefore has to be made in the other too.
 */
#include "engine/audio/AudioSource.h"

#include <cmath>

#include "engine/audio/AudioOutput.h"
#include "engine/core/World.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioSource)

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume_)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("mute", &AudioSource::mute)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause);
}

void AudioSource::setVolume(float value) {
    volume_ = Mathf::Clamp01(value);
}

void AudioSource::setTime(float seconds) {
    const AudioClip* c = clip.get();
    time_ = c ? Mathf::Clamp(seconds, 0.0f, c->length()) : 0.0f;
}

void AudioSource::Play() {
    paused_ = false;
    time_ = 0;
    playing_ = clip.get() != nullptr;
    if (AudioClip* c = clip.get()) world().Service<AudioOutput>().Start(*this, *c, true, 1);
}

void AudioSource::Pause() {
    // A source with nothing playing cannot become paused, so a later Play or one-shot is not held
    // back by a stray Pause.
    if (isPlaying()) paused_ = true;
}

void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    time_ = 0;
    // One-shots are forgotten here and, through the false below, in the mixer as well; otherwise
    // they would sound on while isPlaying says no.
    oneShots_.clear();
    world().Service<AudioOutput>().StopSource(*this, false);
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) return;
    // The remaining time is in clip seconds, and Update takes off pitch-scaled steps: a 2 s shot
    // at pitch 2 is over after 1 s.
    oneShots_.push_back(OneShot{oneShot, volumeScale, oneShot->length()});
    world().Service<AudioOutput>().Start(*this, *oneShot, false, volumeScale);
}

void AudioSource::OnEnable() {
    volume_ = Mathf::Clamp01(volume_);  // scene data sets the field unchecked
    // Only the first enable may start playback; a reactivated source waits for Play or UnPause.
    if (everEnabled_) return;
    everEnabled_ = true;
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    // isPlaying is false for a paused source, which is how its position and one-shots survive the
    // deactivation.
    if (isPlaying()) Stop();
}

void AudioSource::Update() {
    if (paused_) return;
    const float step = world().time().unscaledDeltaTime * std::fabs(pitch);
    if (playing_) {
        const AudioClip* c = clip.get();
        if (!c) {
            playing_ = false;
            time_ = 0;
        } else {
            time_ += step;
            const float length = c->length();
            if (time_ >= length) {
                // A 3 s loop that reaches 3.02 goes on at 0.02. The length test keeps fmod from
                // dividing by zero.
                if (loop && length > 0) {
                    time_ = std::fmod(time_, length);
                } else {
                    playing_ = false;
                    time_ = 0;
                }
            }
        }
    }
    for (auto& shot : oneShots_) shot.remaining -= step;
    std::erase_if(oneShots_, [](const OneShot& s) { return s.remaining <= 0 || !s.clip; });
}

}  // namespace engine
