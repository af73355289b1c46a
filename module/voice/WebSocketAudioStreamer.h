#pragma once
// Voice streamer family member: connects first, then records the first microphone into a looping 1 s clip
// at 16000 Hz; every 0.1 s while streaming and the socket is alive it sends the 1024 samples that end at the
// record position as raw 32-bit floats. Stops when disabled.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/net/WebSocket.h"

class WebSocketAudioStreamer : public engine::Component {
    ENGINE_COMPONENT(WebSocketAudioStreamer, engine::Component)

public:
    static constexpr int SampleRate = 16000;
    static constexpr int WindowSamples = 1024;

    std::unique_ptr<engine::WebSocket> ws;
    std::shared_ptr<engine::AudioClip> _microphoneClip;
    std::string microphoneName;
    bool isStreaming = false;

    void Awake() override;
    void OnDisable() override;

private:
    engine::Task StreamAudio();
};
