/*
 * Streams the microphone as a continuous series of small PCM16 pieces. Awake starts the recording
 * and then connects; the socket's opening starts the coroutine that does the sending. From then on
 * lastPosition marks how far the looping clip has been read, and each frame sends what lies
 * between it and the record position.
 */
#include "module/voice/VoiceStreaming.h"

#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/data/Base64.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceEncoding.h"
#include "module/voice/VoiceSocket.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(VoiceStreaming)

void VoiceStreaming::Describe(engine::TypeBuilder<VoiceStreaming>& t) {
    t.Method("ConnectWebServer", &VoiceStreaming::ConnectWebServer);
}

void VoiceStreaming::Awake() {
    auto& mic = world().Service<engine::Microphone>();
    const auto devices = mic.devices();
    if (!devices.empty()) microphoneName = devices.front();
    _microphoneClip = mic.Start(microphoneName, true, 1, SampleRate);
    ConnectWebServer();
}

void VoiceStreaming::ConnectWebServer() {
    // ws is not reset when the connection closes, so after the first call further ones do nothing,
    // even on a closed socket.
    if (ws) return;
    ws = voice::CreateVoiceSocket(world());
    // The handlers are assigned before the connection is started, since the opening is what
    // launches StreamAudio.
    ws->OnOpen = [this] {
        Log::Info("Connection opened");
        isWebSocketConnected = true;
        StartCoroutine(StreamAudio());
    };
    ws->OnMessage = [](const std::string& text) { Log::Info(text); };
    ws->OnError = [](const std::string& message) { Log::Error("Error: " + message); };
    ws->OnClose = [this](engine::WebSocketCloseCode code, const std::string& reason) {
        Log::Info(voice::CloseReason(code, reason));
        Log::Info("Connection closed");
        isWebSocketConnected = false;
    };
    voice::ConnectVoiceSocket(world(), *ws);
}

engine::Task VoiceStreaming::StreamAudio() {
    co_await engine::WaitForSeconds{1.0f};
    auto& mic = world().Service<engine::Microphone>();
    std::vector<float> samples;
    std::vector<std::uint8_t> bytes;
    for (;;) {
        if (!mic.IsRecording(microphoneName, _microphoneClip.get()) || !_microphoneClip) {
            Log::Info("Microphone recording has stopped.");
            co_return;
        }
        const int position = mic.GetPosition(microphoneName, _microphoneClip.get());
        // The record position falls when the looping clip wraps. Going from 44000 to 300, the read
        // restarts at 0 and takes 300 samples; without the reset the difference would be negative
        // and the cast to size_t would ask for an enormous buffer.
        if (position < lastPosition) lastPosition = 0;
        if (position > lastPosition) {
            // The buffer's size sets how much GetData reads: from 1000 to 1735 it is 735 samples,
            // which become 1470 bytes of PCM16 and 1960 base64 characters.
            samples.resize(static_cast<size_t>(position - lastPosition));
            _microphoneClip->GetData(samples, lastPosition);
            // Moved on before the socket is checked, so samples that meet a closed socket are
            // dropped and not sent late.
            lastPosition = position;
            bytes.clear();
            voice::AppendPcm16Wrapped(samples, bytes);
            const std::string base64 = engine::Base64Encode(bytes);
            if (ws && ws->State() == engine::WebSocketState::Open) {
                Log::Info("Base64 Audio Length: " + std::to_string(base64.size()));
                ws->SendText(voice::AudioInputMessage(base64));
            } else {
                voice::LogNotOpen(ws.get());
            }
        }
        // Reached on every pass, also when there was nothing new; without this wait the loop would
        // spin inside a single frame.
        co_await engine::NextFrame{};
    }
}

void VoiceStreaming::OnDestroy() {
    if (ws) ws->Close();
    world().Service<engine::Microphone>().End(microphoneName, _microphoneClip.get());
}
