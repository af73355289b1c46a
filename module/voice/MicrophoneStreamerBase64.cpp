/*
 * Streams the microphone in small pieces, frame by frame. Awake picks a device, starts a looping
 * recording and opens the socket; Update then sends the samples between lastPosition and the
 * current record position as base64 text. The same microphoneName has to be used for starting,
 * reading and ending the recording.
 */
#include "module/voice/MicrophoneStreamerBase64.h"

#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/data/Base64.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceEncoding.h"
#include "module/voice/VoiceSocket.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(MicrophoneStreamerBase64)

void MicrophoneStreamerBase64::Describe(engine::TypeBuilder<MicrophoneStreamerBase64>& t) {
    t.Method("StartConnectToServer", &MicrophoneStreamerBase64::StartConnectToServer);
}

void MicrophoneStreamerBase64::Awake() {
    auto& mic = world().Service<engine::Microphone>();
    const auto devices = mic.devices();
    // With no device listed the name stays as it was, and the recording is still requested with
    // it.
    if (!devices.empty()) microphoneName = devices.front();
    _microphoneClip = mic.Start(microphoneName, true, 1, SampleRate);
    StartConnectToServer();
}

void MicrophoneStreamerBase64::StartConnectToServer() {
    // The first socket is kept, so calling this again, for example through the registered method,
    // opens no second connection.
    if (ws) return;
    ws = voice::CreateVoiceSocket(world());
    voice::LogSocketEvents(*ws);
    voice::ConnectVoiceSocket(world(), *ws);
}

void MicrophoneStreamerBase64::Update() {
    if (!_microphoneClip) return;
    const int position =
        world().Service<engine::Microphone>().GetPosition(microphoneName, _microphoneClip.get());
    if (position <= lastPosition) return;
    // The check above makes this difference positive. Going from 1000 to 1735 yields 735 samples,
    // which become 1470 bytes at two bytes each before base64.
    std::vector<float> samples(static_cast<size_t>(position - lastPosition));
    _microphoneClip->GetData(samples, lastPosition);
    lastPosition = position;
    std::vector<std::uint8_t> bytes;
    voice::AppendPcm16Wrapped(samples, bytes);
    voice::SendChunk(ws.get(), engine::Base64Encode(bytes));
}

void MicrophoneStreamerBase64::OnApplicationQuit() {
    if (ws) ws->Close();
    world().Service<engine::Microphone>().End(microphoneName, _microphoneClip.get());
}
