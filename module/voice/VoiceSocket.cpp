/*
 * Builds, opens and writes to the voice service's WebSocket for the streamer components, with the
 * settings as the only source of address and credentials. A streamer creates the socket, assigns
 * its handlers and then connects, so that the opening finds them in place. Audio then goes out
 * through the send functions, which look at the socket's state at the moment of sending and log an
 * error instead of queueing when it is not open.
 */
#include "module/voice/VoiceSocket.h"

#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/Url.h"
#include "module/voice/VoiceEncoding.h"

namespace voice {

std::string VoiceSocketAddress(engine::World& world) {
    const engine::Settings settings = engine::Settings::Current(world);
    // Encoding keeps a reserved character inside its value: a raw & in the key would end the
    // parameter early, whereas %26 does not.
    return "wss://" + settings.voiceServiceHost +
           "/v0/evi/chat?api_key=" + engine::UrlEncode(settings.voiceApiKey.Reveal()) +
           "&config_id=" + engine::UrlEncode(settings.voiceConfigId);
}

std::unique_ptr<engine::WebSocket> CreateVoiceSocket(engine::World& world) {
    return std::make_unique<engine::WebSocket>(world, VoiceSocketAddress(world));
}

void ConnectVoiceSocket(engine::World& world, engine::WebSocket& ws) {
    const engine::Settings settings = engine::Settings::Current(world);
    // The check sits here and not in CreateVoiceSocket, so a caller gets a socket object whose
    // state it can query even when nothing is configured.
    if (settings.voiceApiKey.Empty() || settings.voiceConfigId.empty()) {
        engine::Log::Warning(
            "The voice service is not configured (voiceApiKey, voiceConfigId): the voice socket stays "
            "closed");
        return;
    }
    ws.Connect();
}

void LogNotOpen(const engine::WebSocket* ws) {
    // A null socket is reported as Closed, so callers can pass their pointer on unchecked.
    const engine::WebSocketState state = ws ? ws->State() : engine::WebSocketState::Closed;
    engine::Log::Error(std::string("WebSocket connection is not open. Current state: ") +
                       engine::ToString(state));
}

void SendChunk(engine::WebSocket* ws, std::string_view base64) {
    // Checked before the message is built, so a chunk for a closed socket costs no copy into JSON;
    // SendAudioInput checks again for callers that come with a finished message.
    if (ws && ws->State() == engine::WebSocketState::Open) {
        SendAudioInput(ws, AudioInputMessage(base64));
        return;
    }
    LogNotOpen(ws);
}

void SendAudioInput(engine::WebSocket* ws, std::string message) {
    if (!ws || ws->State() != engine::WebSocketState::Open) {
        LogNotOpen(ws);
        return;
    }
    // Logged before the send, because the move below leaves the message's content unspecified.
    engine::Log::Info("Sending audio input payload: " + message);
    ws->SendText(std::move(message));
}

void LogSocketEvents(engine::WebSocket& ws) {
    ws.OnOpen = [] { engine::Log::Info("Connection opened"); };
    ws.OnMessage = [](const std::string& text) { engine::Log::Info(text); };
    ws.OnError = [](const std::string& message) { engine::Log::Error("Error: " + message); };
    ws.OnClose = [](engine::WebSocketCloseCode code, const std::string& reason) {
        engine::Log::Info(CloseReason(code, reason));
        engine::Log::Info("Connection closed");
    };
}

std::string CloseReason(engine::WebSocketCloseCode code, const std::string& reason) {
    return reason.empty() ? std::string(engine::ToString(code)) : reason;
}

}  // namespace voice
