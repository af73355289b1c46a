#pragma once
// The reference voice service: a TLS WebSocket server on loopback speaking the voice chat's wire protocol.
// The upgrade to "/v0/evi/chat" needs the right api_key and config_id in the query (else 401); every
// audio_input is checked and counted, and each detected utterance is answered with a user message, an
// assistant message, an audio output (the reply spoken by espeak-ng, as base64 WAV) and an assistant end.
// A malformed frame gets an error message and the connection stays. Frame size, idle time and the number of
// connections are capped. Runs on its own threads; Stats may be read from any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "services/voice/VoiceProtocol.h"

namespace voicesvc {

struct VoiceServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free one
    std::string apiKey;
    std::string configId;
    std::filesystem::path certificateFile;
    std::filesystem::path keyFile;
    std::size_t maxFrameBytes = 4 << 20;
    double idleSeconds = 60;
    int maxConnections = 8;
    ConversationOptions conversation;
    // One line per event worth seeing (connections, each audio_input, utterances); never holds the key.
    std::function<void(const std::string&)> log;
};

struct VoiceServerStats {
    std::size_t connections = 0;  // upgraded
    std::size_t refused = 0;      // upgrades refused (401, 404, over the cap)
    std::size_t audioInputs = 0;
    std::size_t wavChunks = 0;
    std::size_t wavChunksOf16000 = 0;  // 16000-sample mono 16 kHz chunks
    double secondsReceived = 0;
    std::size_t errors = 0;  // error messages sent
    std::size_t utterances = 0;
    std::size_t closedByService = 0;
};

class VoiceServer {
public:
    explicit VoiceServer(VoiceServerOptions options);
    ~VoiceServer();  // Stop()
    VoiceServer(const VoiceServer&) = delete;
    VoiceServer& operator=(const VoiceServer&) = delete;

    // Binds and starts serving; returns the port. Throws std::runtime_error when it cannot bind.
    int Start();
    void Stop();
    VoiceServerStats Stats() const;
    // Closes every open connection with a normal close frame (the service ending the conversation).
    void CloseAll();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace voicesvc
