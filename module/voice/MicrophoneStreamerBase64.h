#pragma once
// Voice streamer family member: records the first microphone into a looping 1 s clip at 44100 Hz and sends,
// every frame, the samples recorded since the last frame as headerless PCM16 (not clamped); while the record
// position is behind the last one after a wrap it sends nothing. Closes when the application quits.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/net/WebSocket.h"

class MicrophoneStreamerBase64 : public engine::Component {
    ENGINE_COMPONENT(MicrophoneStreamerBase64, engine::Component)

public:
    static void Describe(engine::TypeBuilder<MicrophoneStreamerBase64>& t);

    static constexpr int SampleRate = 44100;

    std::unique_ptr<engine::WebSocket> ws;
    std::shared_ptr<engine::AudioClip> _microphoneClip;
    std::string microphoneName;
    int lastPosition = 0;

    void StartConnectToServer();
    void Awake() override;
    void Update() override;
    void OnApplicationQuit() override;
};
