#pragma once
// Voice streamer family member: records the first microphone into a looping 1 s clip at 44100 Hz; one
// second after its socket opens it sends, every frame, what was recorded since the last frame as headerless
// PCM16 (not clamped), until the device stops recording.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/net/WebSocket.h"

class VoiceStreaming : public engine::Component {
    ENGINE_COMPONENT(VoiceStreaming, engine::Component)

public:
    static void Describe(engine::TypeBuilder<VoiceStreaming>& t);

    static constexpr int SampleRate = 44100;

    std::unique_ptr<engine::WebSocket> ws;
    std::shared_ptr<engine::AudioClip> _microphoneClip;
    std::string microphoneName;
    int lastPosition = 0;
    bool isWebSocketConnected = false;

    void ConnectWebServer();
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Task StreamAudio();
};
