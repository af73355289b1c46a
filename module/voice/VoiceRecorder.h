#pragma once
// The utterance recorder: listens to the microphone's level and, when the user speaks, records up to 60 s
// at 44100 Hz until a stretch of silence, then stores the recording as "/userVoice.wav" in the persistent
// data folder. Between utterances it keeps a looping 1 s listening recording of the same device, so the
// level can be measured before the first utterance.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/data/Secret.h"

class VoiceRecorder : public engine::Component {
    ENGINE_COMPONENT(VoiceRecorder, engine::Component)

public:
    static void Describe(engine::TypeBuilder<VoiceRecorder>& t);

    static constexpr int kLevelWindow = 256;
    static constexpr int kRecordSeconds = 60;
    static constexpr int kRecordRate = 44100;

    std::string microphone;
    float silenceThreshold = 0.02f;
    float voiceDetectionDelay = 2;
    std::shared_ptr<engine::AudioClip> audioClip;
    bool isRecording = false;
    float silenceTimer = 0;
    std::string apiUrl;
    engine::data::Secret apiKey;

    void Start() override;
    void Update() override;

    // Mean absolute value of the 256 samples that end at the record position.
    float Level() const;

private:
    void Listen();
};
