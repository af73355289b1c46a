/*
 * Sends short, fixed-size windows of the latest microphone audio on a timer. Awake starts the
 * connection and, without waiting for it to open, the recording and the sending coroutine; ticks
 * before the opening send nothing. The isStreaming flag keeps the loop going until OnDisable
 * clears it, ends the recording and closes the socket.
 */
#include "module/voice/WebSocketAudioStreamer.h"

#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/data/Base64.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceEncoding.h"
#include "module/voice/VoiceSocket.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(WebSocketAudioStreamer)

void WebSocketAudioStreamer::Awake() {
    ws = voice::CreateVoiceSocket(world());
    ws->OnOpen = [] { Log::Info("WebSocket connection opened."); };
    ws->OnMessage = [](const std::string& text) { Log::Info("Received : " + text); };
    ws->OnError = [](const std::string& message) { Log::Error("WebSocket error: " + message); };
    ws->OnClose = [](engine::WebSocketCloseCode code, const std::string& reason) {
        Log::Info("WebSocket connection closed: " + voice::CloseReason(code, reason));
    };
    voice::ConnectVoiceSocket(world(), *ws);

    auto& mic = world().Service<engine::Microphone>();
    const auto devices = mic.devices();
    // With no device the method ends here: the socket keeps its connection and logs incoming
    // messages, but no streaming starts.
    if (devices.empty()) {
        Log::Error("No microphone detected!");
        return;
    }
    microphoneName = devices.front();
    _microphoneClip = mic.Start(microphoneName, true, 1, SampleRate);
    // Set before the coroutine starts, as its loop runs only while the flag is true.
    isStreaming = true;
    StartCoroutine(StreamAudio());
}

engine::Task WebSocketAudioStreamer::StreamAudio() {
    std::vector<float> window(WindowSamples);
    std::vector<std::uint8_t> bytes;
    while (isStreaming) {
        const int position =
            world().Service<engine::Microphone>().GetPosition(microphoneName, _microphoneClip.get());
        // Skipped without a log while the socket is not open.
        if (_microphoneClip && ws && ws->IsAlive() && position >= WindowSamples) {
            // Reads the newest samples: at position 5000 the window covers 3976 to 4999. The
            // condition above keeps the offset from going negative, as position 1000 would give
            // -24, so ticks just after the clip wraps are passed over.
            _microphoneClip->GetData(window, position - WindowSamples);
            // The encoder appends, so without the clear each message would repeat the windows
            // before it. One window is 4096 bytes, or 5464 base64 characters.
            bytes.clear();
            voice::AppendFloat32(window, bytes);
            const std::string base64 = engine::Base64Encode(bytes);
            Log::Info("Base64 Audio Length: " + std::to_string(base64.size()));
            ws->SendText(voice::AudioInputMessage(base64));
        }
        // Outside the condition, so a skipped tick also waits instead of looping without a pause.
        co_await engine::WaitForSeconds{0.1f};
    }
}

void WebSocketAudioStreamer::OnDisable() {
    isStreaming = false;
    world().Service<engine::Microphone>().End(microphoneName, _microphoneClip.get());
    if (ws && ws->IsAlive()) ws->Close();
}
