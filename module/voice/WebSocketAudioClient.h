#pragma once
// Voice streamer family member: when its socket opens it records the default microphone into a looping 10 s
// clip at 44100 Hz, and every frame while the connection is alive sends the whole clip as raw 32-bit floats.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/net/WebSocket.h"

class WebSocketAudioClient : public engine::Component {
    ENGINE_COMPONENT(WebSocketAudioClient, engine::Component)

public:
    static constexpr int SampleRate = 44100;
    static constexpr int ClipSeconds = 10;

    std::unique_ptr<engine::WebSocket> ws;
    std::shared_ptr<engine::AudioClip> _microphoneClip;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::vector<std::uint8_t> bytes_;
};
