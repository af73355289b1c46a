#pragma once
// The reference voice streamer: records the default microphone into a 20 s ring at 16000 Hz from its
// creation, cuts each whole second into a WAV chunk (header + clamped PCM16, base64) and sends it as one
// audio_input message on its own voice socket when that is open. Replies are logged; with the setting
// voiceReplies = "play" they are also played and shown (VoiceReplies).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/net/WebSocket.h"

namespace voice {
class VoiceReplies;
}

class MicrophoneStreamer : public engine::Component {
    ENGINE_COMPONENT(MicrophoneStreamer, engine::Component)

public:
    static void Describe(engine::TypeBuilder<MicrophoneStreamer>& t);

    static constexpr int MicClipSeconds = 20;
    static constexpr int SampleRate = 16000;
    static constexpr int SamplesPerBufferWindow = 16000;

    std::shared_ptr<engine::AudioClip> _microphoneClip;
    std::unique_ptr<engine::WebSocket> ws;
    int _totalMicSamples = 0;
    int _lastReadPosition = 0;
    int _micPosition = 0;

    static std::vector<std::int16_t> ConvertFloatToPCM16(std::span<const float> samples);
    static std::vector<std::uint8_t> CreateWavHeader(int dataLength, int sampleRate, int channels,
                                                     int bitsPerSample);
    static std::string ProcessAudioChunk(std::span<const float> samples);

    void ConnectWebServer();

    MicrophoneStreamer();
    ~MicrophoneStreamer() override;

    void Awake() override;
    void Update() override;

    // Nothing unless the settings turn replies on.
    voice::VoiceReplies* replies() const { return replies_.get(); }

private:
    std::vector<float> chunk_;
    std::vector<std::uint8_t> scratch_;  // the bytes of the chunk being encoded
    std::unique_ptr<voice::VoiceReplies> replies_;
};
