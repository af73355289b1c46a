#pragma once
// The companion's sound effects: each operation plays one clip once over whatever else is playing, on the
// component's own audio source, except the tap, which plays on the audio source of "MainController". The
// mood and stomp sounds pick one of their variants at random.
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

class AudioFeedback : public engine::Component {
    ENGINE_COMPONENT(AudioFeedback, engine::Component)

public:
    static void Describe(engine::TypeBuilder<AudioFeedback>& t);

    engine::Ref<engine::AudioSource> _AS;
    engine::Ref<engine::AudioSource> _TapSound;
    engine::Ref<engine::AudioClip> onClickClip;
    engine::Ref<engine::AudioClip> FlickClip;
    engine::Ref<engine::AudioClip> _shockClip;
    engine::Ref<engine::AudioClip> _beepClip;
    engine::Ref<engine::AudioClip> _flipClip;
    engine::Ref<engine::AudioClip> SpinSmallEffect;
    engine::Ref<engine::AudioClip> SpinLargeEffect;
    std::vector<engine::Ref<engine::AudioClip>> _angryClip;
    std::vector<engine::Ref<engine::AudioClip>> _DizzyClip;
    std::vector<engine::Ref<engine::AudioClip>> _HappyClip;
    std::vector<engine::Ref<engine::AudioClip>> StompEffect;

    void Start() override;

    void OnClickSound();
    void FlickedUp();
    void playStunSound();
    void playAngrySound();
    void playDizzySound();
    void playLovingSound();
    void playBeepSound();
    void playFlipSound();
    void playSmallSpinEffect();
    void playBigSpinEffect();
    void StompSoundEffect();

private:
    void PlayOn(const engine::Ref<engine::AudioSource>& source, const engine::Ref<engine::AudioClip>& clip);
    void PlayRandom(const std::vector<engine::Ref<engine::AudioClip>>& clips);
};
