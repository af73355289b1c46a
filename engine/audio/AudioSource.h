#pragma once
// Plays clips through the world's AudioOutput (a device through SDL2 when the host opened one, a silent
// mixer otherwise); the play state and position advance with the world's unscaled frame time (sound does
// not follow the time scale). A non-looping clip stops at its end; a looping one wraps. One-shots play
// beside the main clip and count as playing.
//
// `playOnAwake` plays when the object first becomes active. Deactivating the object stops a playing
// source, while a paused one stays paused, so pausing before a deactivation and UnPause after the
// reactivation resumes exactly the sounds that were playing.
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
    ENGINE_COMPONENT(AudioSource, Component)

public:
    static void Describe(TypeBuilder<AudioSource>& t);

    Ref<AudioClip> clip;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;
    float pitch = 1;

    float volume() const { return volume_; }
    void setVolume(float value);  // clamped to 0..1

    // The main clip or a one-shot is playing and the source is not paused.
    bool isPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }
    bool isPaused() const { return paused_; }
    // The main clip has been started and has not ended or been stopped (paused counts), one-shots aside.
    bool isPlayingClip() const { return playing_; }
    // Position in the main clip, in seconds; setting it is clamped to the clip.
    float time() const { return time_; }
    void setTime(float seconds);

    // Plays the clip from the start (also when it was playing or paused); nothing without a clip.
    void Play();
    void Pause();
    void UnPause();
    void Stop();  // main clip and one-shots; position back to 0
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct OneShot {
        Ref<AudioClip> clip;
        float volumeScale;
        float remaining;  // seconds
    };

    float volume_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    bool everEnabled_ = false;
    float time_ = 0;
    std::vector<OneShot> oneShots_;
};

}  // namespace engine
