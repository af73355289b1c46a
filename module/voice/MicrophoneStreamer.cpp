/*
 * Streams the microphone as WAV messages of one second each. Awake starts the recording into a
 * looping clip and opens the socket; Update follows the record position around that ring, encodes
 * each full window and hands it to the socket. When replies are enabled, incoming texts go from
 * the socket to VoiceReplies, which Update also drives. The static helpers pass their work on to
 * the voice functions.
 */
#include "module/voice/MicrophoneStreamer.h"

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceEncoding.h"
#include "module/voice/VoiceReplies.h"
#include "module/voice/VoiceSocket.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(MicrophoneStreamer)

void MicrophoneStreamer::Describe(engine::TypeBuilder<MicrophoneStreamer>& t) {
    t.Method("ConnectWebServer", &MicrophoneStreamer::ConnectWebServer);
}

std::vector<std::int16_t> MicrophoneStreamer::ConvertFloatToPCM16(std::span<const float> samples) {
    return voice::ConvertFloatToPCM16(samples);
}

std::vector<std::uint8_t> MicrophoneStreamer::CreateWavHeader(int dataLength, int sampleRate, int channels,
                                                              int bitsPerSample) {
    return voice::CreateWavHeader(dataLength, sampleRate, channels, bitsPerSample);
}

std::string MicrophoneStreamer::ProcessAudioChunk(std::span<const float> samples) {
    return voice::EncodeWavChunk(samples, SampleRate);
}

// Constructor and destructor are defined here because the header only forward-declares
// VoiceReplies, and the unique_ptr needs the complete type to delete it.
MicrophoneStreamer::MicrophoneStreamer() = default;
MicrophoneStreamer::~MicrophoneStreamer() = default;

void MicrophoneStreamer::Awake() {
    _totalMicSamples = MicClipSeconds * SampleRate;
    // Must exist before ConnectWebServer, which installs the reply handler only if replies_ is
    // set.
    if (voice::VoiceReplies::Enabled(world())) replies_ = std::make_unique<voice::VoiceReplies>(world());
    _microphoneClip = world().Service<engine::Microphone>().Start("", true, MicClipSeconds, SampleRate);
    ConnectWebServer();
}

void MicrophoneStreamer::ConnectWebServer() {
    if (ws) return;  // one socket per streamer
    ws = voice::CreateVoiceSocket(world());
    voice::LogSocketEvents(*ws);
    if (replies_) {
        // Installed before the connection is started, so that early messages find their handler.
        // The lambda borrows the pointer; replies_ remains the owner.
        ws->OnMessage = [replies = replies_.get()](const std::string& text) {
            Log::Info(text);
            replies->Receive(text);
        };
    }
    voice::ConnectVoiceSocket(world(), *ws);
}

void MicrophoneStreamer::Update() {
    if (replies_) replies_->Update();
    if (!_microphoneClip) return;
    _micPosition = world().Service<engine::Microphone>().GetPosition("", _microphoneClip.get());
    auto available = [this] {
        int a = _micPosition - _lastReadPosition;
        // The record position has wrapped past the end of the ring. With 320000 samples in total,
        // a read position of 304000 and a record position of 4000, the difference of -300000
        // becomes 20000, enough for one window.
        if (_micPosition < _lastReadPosition) a += _totalMicSamples;
        return a;
    };
    while (available() >= SamplesPerBufferWindow) {
        chunk_.resize(SamplesPerBufferWindow);
        _microphoneClip->GetData(chunk_, _lastReadPosition);
        // The ring holds exactly 20 windows, so a window starting at a multiple of 16000 does not
        // cross the end; 304000 is followed by 0. Changing either constant must keep this division
        // exact.
        _lastReadPosition = (_lastReadPosition + SamplesPerBufferWindow) % _totalMicSamples;
        // A new string each round, since it is moved into the send call; chunk_ and scratch_ are
        // members so that their memory is reused.
        std::string message;
        voice::EncodeAudioInputMessage(chunk_, SampleRate, scratch_, message);
        voice::SendAudioInput(ws.get(), std::move(message));
    }
}
