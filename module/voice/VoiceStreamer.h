#pragma once
// Voice streamer family member that uploads instead of streaming: records the first microphone into a
// looping 1 s clip at 44100 Hz and, every frame while the device records, posts the whole clip as raw
// 32-bit floats in base64 to the upload address (a form post of a JSON text). Uploads are not awaited
// before the next one starts.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

class VoiceStreamer : public engine::Component {
    ENGINE_COMPONENT(VoiceStreamer, engine::Component)

public:
    static constexpr int sampleRate = 44100;
    static constexpr int recordingLength = 1;

    std::string serverUrl;
    std::shared_ptr<engine::AudioClip> _microphoneClip;
    std::string microphoneName;

    // {"audioData": "<base64>"}
    static std::string UploadBody(const std::string& base64);

    void Awake() override;
    void Update() override;

private:
    engine::Task SendAudioToServer(std::string base64);
};
