/*
 * Plays one-shot clips on two audio sources that Start looks up: the component's own and the one
 * on "MainController". The named operations go through PlayOn, either directly with a single clip
 * or by way of PlayRandom with a list of variants. Until Start has run the sources are unset, and
 * a request then plays nothing.
 */
#include "module/voice/AudioFeedback.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/ui/AudioControl.h"

ENGINE_REGISTER_COMPONENT(AudioFeedback)

void AudioFeedback::Describe(engine::TypeBuilder<AudioFeedback>& t) {
    t.Field("onClickClip", &AudioFeedback::onClickClip)
        .Field("FlickClip", &AudioFeedback::FlickClip)
        .Field("_shockClip", &AudioFeedback::_shockClip)
        .Field("_beepClip", &AudioFeedback::_beepClip)
        .Field("_flipClip", &AudioFeedback::_flipClip)
        .Field("SpinSmallEffect", &AudioFeedback::SpinSmallEffect)
        .Field("SpinLargeEffect", &AudioFeedback::SpinLargeEffect)
        .Field("_angryClip", &AudioFeedback::_angryClip)
        .Field("_DizzyClip", &AudioFeedback::_DizzyClip)
        .Field("_HappyClip", &AudioFeedback::_HappyClip)
        .Field("StompEffect", &AudioFeedback::StompEffect)
        .Method("OnClickSound", &AudioFeedback::OnClickSound)
        .Method("FlickedUp", &AudioFeedback::FlickedUp)
        .Method("playStunSound", &AudioFeedback::playStunSound)
        .Method("playAngrySound", &AudioFeedback::playAngrySound)
        .Method("playDizzySound", &AudioFeedback::playDizzySound)
        .Method("playLovingSound", &AudioFeedback::playLovingSound)
        .Method("playBeepSound", &AudioFeedback::playBeepSound)
        .Method("playFlipSound", &AudioFeedback::playFlipSound)
        .Method("playSmallSpinEffect", &AudioFeedback::playSmallSpinEffect)
        .Method("playBigSpinEffect", &AudioFeedback::playBigSpinEffect)
        .Method("StompSoundEffect", &AudioFeedback::StompSoundEffect);
}

void AudioFeedback::Start() {
    // Without an audio source on this object the reference stays empty, and all sounds but the tap
    // are silently skipped.
    _AS = GetComponent<engine::AudioSource>();
    if (engine::GameObject* main = world().Find("MainController")) {
        _TapSound = main->GetComponent<engine::AudioSource>();
        // Has the volume control collect its sources again now that this object exists, so that
        // its slider and mute can reach this component's source too.
        if (auto* control = main->GetComponent<AudioControl>()) control->SearchAgain();
    }
}

void AudioFeedback::PlayOn(const engine::Ref<engine::AudioSource>& source,
                           const engine::Ref<engine::AudioClip>& clip) {
    // Both references are checked here, so callers may pass an unassigned source or clip; the
    // sound is then skipped without a log line.
    if (source && clip) source->PlayOneShot(clip.get());
}

void AudioFeedback::PlayRandom(const std::vector<engine::Ref<engine::AudioClip>>& clips) {
    // An empty list would make the pick fail; it plays nothing instead.
    if (clips.empty()) {
        engine::Log::Warning("AudioFeedback on " + gameObject()->name() + " has no clips to pick from");
        return;
    }
    // The bounds are the first and last valid index: three clips give 0 and 2. For an empty list
    // the upper bound would be -1, which the check above rules out.
    const int pick = engine::Random::Range(0, static_cast<int>(clips.size()) - 1);
    PlayOn(_AS, clips[static_cast<size_t>(pick)]);
}

void AudioFeedback::OnClickSound() {
    // The one sound sent to the "MainController" source; if that object was not found in Start,
    // taps are silent while the other sounds still work.
    PlayOn(_TapSound, onClickClip);
}
void AudioFeedback::FlickedUp() {
    PlayOn(_AS, FlickClip);
}
void AudioFeedback::playStunSound() {
    PlayOn(_AS, _shockClip);
}
void AudioFeedback::playAngrySound() {
    PlayRandom(_angryClip);
}
void AudioFeedback::playDizzySound() {
    PlayRandom(_DizzyClip);
}
void AudioFeedback::playLovingSound() {
    PlayRandom(_HappyClip);
}
void AudioFeedback::playBeepSound() {
    PlayOn(_AS, _beepClip);
}
void AudioFeedback::playFlipSound() {
    PlayOn(_AS, _flipClip);
}
void AudioFeedback::playSmallSpinEffect() {
    PlayOn(_AS, SpinSmallEffect);
}
void AudioFeedback::playBigSpinEffect() {
    PlayOn(_AS, SpinLargeEffect);
}
void AudioFeedback::StompSoundEffect() {
    PlayRandom(StompEffect);
}
