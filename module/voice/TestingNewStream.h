#pragma once
// Voice streamer family member: records the default microphone into a looping 1 s clip at 44100 Hz; once
// its socket opens it reads what was recorded every 0.22 s and sends it as a WAV chunk claiming 44100 Hz.
// Its audio_input text is written by hand, with blanks after the colons and the comma.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/net/WebSocket.h"

class TestingNewStream : public engine::Component {
    ENGINE_COMPONENT(TestingNewStream, engine::Component)

public:
    static void Describe(engine::TypeBuilder<TestingNewStream>& t);

    static constexpr int SampleRate = 44100;

    std::unique_ptr<engine::WebSocket> ws;
    std::shared_ptr<engine::AudioClip> _microphoneClip;
    std::string microphoneName;  // the first device, for position queries
    int lastPosition = 0;
    bool isWSOpen = false;  // nothing sets it

    static std::string AudioInputText(const std::string& base64);

    void ConnectWebServer();
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Task CaptureAudio();
    void SendRecorded();
};
