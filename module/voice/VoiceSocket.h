#pragma once
// What the members of the voice streamer family share about their sockets: the address built from the
// settings, the socket itself, the reference wording of the send step and of a close reason.
#include <memory>
#include <string>
#include <string_view>

#include "engine/net/WebSocket.h"

namespace engine {
class World;
}

namespace voice {

// "wss://" + host + "/v0/evi/chat?api_key=" + key + "&config_id=" + id, the values URL-encoded.
std::string VoiceSocketAddress(engine::World& world);
// A socket on that address, no sub-protocols; not yet connecting.
std::unique_ptr<engine::WebSocket> CreateVoiceSocket(engine::World& world);

// Connects, unless the settings hold no API key or configuration id: then the socket stays closed (with one
// warning) rather than knocking at a service with empty credentials.
void ConnectVoiceSocket(engine::World& world, engine::WebSocket& ws);

// Wraps the base64 chunk in an audio_input message; when the socket is open logs "Sending audio input
// payload: " + message and sends it, else logs the not-open error with the state. The chunk is consumed.
void SendChunk(engine::WebSocket* ws, std::string_view base64);
// The same for an audio_input message already built.
void SendAudioInput(engine::WebSocket* ws, std::string message);
void LogNotOpen(const engine::WebSocket* ws);

// Handlers that log the socket's opening, every message, errors and the close, as the microphone
// streamers report them.
void LogSocketEvents(engine::WebSocket& ws);

// The close reason as the handlers log it: the peer's reason, or the close code's name when it gave none.
std::string CloseReason(engine::WebSocketCloseCode code, const std::string& reason);

}  // namespace voice
