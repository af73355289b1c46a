/*
 * Streams microphone audio over a web socket as it is recorded. Awake starts the recording and
 * then connects; the socket's open event starts a coroutine that repeatedly takes the samples
 * between lastPosition and the current record position, encodes them as one chunk and sends them.
 * The loop lasts as long as the microphone reports that it is recording into this clip.
 */
#include "module/voice/TestingNewStream.h"

#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceEncoding.h"
#include "module/voice/VoiceSocket.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(TestingNewStream)

void TestingNewStream::Describe(engine::TypeBuilder<TestingNewStream>& t) {
    t.Method("ConnectWebServer", &TestingNewStream::ConnectWebServer);
}

// Nothing is escaped: the base64 alphabet has neither quotes nor backslashes.
std::string TestingNewStream::AudioInputText(const std::string& base64) {
    return "{\"type\": \"audio_input\", \"data\": \"" + base64 + "\" }";
}

void TestingNewStream::Awake() {
    auto& mic = world().Service<engine::Microphone>();
    _microphoneClip = mic.Start("", true, 1, SampleRate);
    const auto devices = mic.devices();
    if (!devices.empty()) microphoneName = devices.front();
    ConnectWebServer();
}

void TestingNewStream::ConnectWebServer() {
    // A second call, which the registered method allows, keeps the existing socket and its
    // handlers.
    if (ws) return;
    ws = voice::CreateVoiceSocket(world());
    // The handlers are in place before the connection is started below, so its first event finds
    // them.
    ws->OnOpen = [this] {
        Log::Info("Connection opened");
        StartCoroutine(CaptureAudio());
    };
    ws->OnMessage = [](const std::string& text) { Log::Info(text); };
    ws->OnError = [](const std::string& message) { Log::Error("Error: " + message); };
    ws->OnClose = [](engine::WebSocketCloseCode code, const std::string& reason) {
        Log::Info(voice::CloseReason(code, reason));
        Log::Info("Connection closed");
    };
    voice::ConnectVoiceSocket(world(), *ws);
}

engine::Task TestingNewStream::CaptureAudio() {
    co_await engine::WaitForSeconds{0.02f};
    while (world().Service<engine::Microphone>().IsRecording(microphoneName, _microphoneClip.get())) {
        SendRecorded();
        // 0.22 s is about 9702 samples, well within the 44100 of the ring, so at a normal frame
        // rate the recorder cannot lap the reader between two reads.
        co_await engine::WaitForSeconds{0.22f};
    }
}

void TestingNewStream::SendRecorded() {
    if (!_microphoneClip) return;
    const int position =
        world().Service<engine::Microphone>().GetPosition(microphoneName, _microphoneClip.get());
    // After a wrap, reading restarts at 0: the samples at the end of the ring are skipped.
    if (position < lastPosition) lastPosition = 0;
    const int count = position - lastPosition;
    // Nothing new was recorded since the last read, so no empty chunk is sent.
    if (count <= 0) return;
    std::vector<float> samples(static_cast<size_t>(count));
    _microphoneClip->GetData(samples, lastPosition);
    // The position moves on before the socket's state is known: a chunk that finds the socket not
    // open is dropped, not sent later.
    lastPosition = position;
    const std::string message = AudioInputText(voice::EncodeWavChunk(samples, SampleRate));
    if (ws && ws->State() == engine::WebSocketState::Open) {
        Log::Info(message);
        ws->SendText(message);
    } else {
        voice::LogNotOpen(ws.get());
    }
}

void TestingNewStream::OnDestroy() {
    world().Service<engine::Microphone>().End("", _microphoneClip.get());
    if (ws) ws->Close();
}
