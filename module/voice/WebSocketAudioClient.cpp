/*
 * Sends its entire recording buffer again on every frame while the socket is alive. Recording
 * begins only in the open handler, so the clip pointer also serves as the sign that a connection
 * was once made: with no credentials the socket never opens and Update does nothing.
 */
#include "module/voice/WebSocketAudioClient.h"

#include <span>

#include "engine/audio/Microphone.h"
#include "engine/core/World.h"
#include "engine/data/Base64.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceEncoding.h"
#include "module/voice/VoiceSocket.h"

using engine::Log;

ENGINE_REGISTER_COMPONENT(WebSocketAudioClient)

void WebSocketAudioClient::Awake() {
    ws = voice::CreateVoiceSocket(world());
    ws->OnOpen = [this] {
        Log::Info("Connection opened!");
        _microphoneClip = world().Service<engine::Microphone>().Start("", true, ClipSeconds, SampleRate);
    };
    ws->OnMessage = [](const std::string& text) { Log::Info("Message from server: " + text); };
    ws->OnError = [](const std::string& message) { Log::Error("Error: " + message); };
    ws->OnClose = [](engine::WebSocketCloseCode, const std::string&) { Log::Info("Connection closed!"); };
    voice::ConnectVoiceSocket(world(), *ws);
}

void WebSocketAudioClient::Update() {
    // The IsAlive test stays needed after a close, because the clip is kept; without it SendChunk
    // would log an error every frame.
    if (!_microphoneClip || !ws || !ws->IsAlive()) return;
    bytes_.clear();
    // For a mono clip this is 441000 floats, or 1764000 bytes before base64.
    voice::AppendFloat32(std::span<const float>(_microphoneClip->data()), bytes_);
    voice::SendChunk(ws.get(), engine::Base64Encode(bytes_));
}

void WebSocketAudioClient::OnDestroy() {
    world().Service<engine::Microphone>().End("", _microphoneClip.get());
    if (ws) ws->Close();
}
