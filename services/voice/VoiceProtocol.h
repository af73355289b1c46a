#pragma once
// The voice service's side of the wire protocol, without any I/O: checking each audio_input frame (JSON,
// base64, WAV header where the sender put one), measuring its level, and detecting utterances (a stretch of
// speech ended by silence, or cut at a maximum length) that get a reply. The reply messages are built here
// too; the spoken audio is given by the caller.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voicesvc {

struct WavInfo {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::size_t dataBytes = 0;
    std::size_t samples() const {
        return bitsPerSample ? dataBytes / (static_cast<std::size_t>(bitsPerSample) / 8) /
                                   static_cast<std::size_t>(channels)
                             : 0;
    }
};

// A canonical 44-byte PCM header whose sizes agree with `bytes`; nothing and `error` otherwise.
std::optional<WavInfo> ParseWavHeader(std::span<const std::uint8_t> bytes, std::string& error);
// A 44-byte header plus 16-bit mono PCM.
std::vector<std::uint8_t> MakeWav(std::span<const std::int16_t> samples, int sampleRate);

struct ConversationOptions {
    double speechLevel = 0.02;       // mean absolute level (full scale 1) above which a window is speech
    double silenceSeconds = 0.8;     // silence that ends an utterance
    double maxUtteranceSeconds = 5;  // an utterance longer than this is answered anyway
    int headerlessRate = 44100;      // headerless chunks are taken as 16-bit mono PCM at this rate
};

struct Utterance {
    int index = 0;  // 1, 2, ... per connection
    double speechSeconds = 0;
    std::string userText;
    std::string replyText;            // the whole reply, as the assistant message carries it
    std::vector<std::string> spoken;  // its sentences: each is spoken as one audio output, in order
};

struct FrameOutcome {
    std::optional<std::string> error;  // an error message to send back; the connection stays
    bool audio = false;                // a valid audio_input
    bool wav = false;                  // ... with a WAV header
    WavInfo wavInfo;
    std::size_t samples = 0;
    double seconds = 0;
    std::vector<Utterance> utterances;  // ended by this frame, oldest first
};

class Conversation {
public:
    explicit Conversation(ConversationOptions options = {});
    FrameOutcome HandleFrame(std::string_view frame);

    std::size_t audioInputs() const { return audioInputs_; }
    double secondsReceived() const { return secondsReceived_; }

private:
    void Analyse(std::span<const std::int16_t> samples, int rate, std::vector<Utterance>& out);
    void EndUtterance(std::vector<Utterance>& out);

    ConversationOptions options_;
    std::size_t audioInputs_ = 0;
    double secondsReceived_ = 0;
    int utterances_ = 0;
    bool speaking_ = false;
    double speech_ = 0;   // seconds of the current utterance, silence inside it included
    double silence_ = 0;  // trailing silence
    // The current level window.
    double windowSum_ = 0;
    std::size_t windowCount_ = 0;
};

// Messages of the protocol.
std::string ErrorMessage(std::string_view code, std::string_view slug, std::string_view message);
std::string UserMessage(const Utterance& u);
std::string AssistantMessage(const Utterance& u);
// The audio of the reply's sentence `index`.
std::string AudioOutputMessage(const Utterance& u, int index, std::span<const std::uint8_t> wav);
std::string AssistantEnd();

// Deepest nesting of arrays and objects in a JSON text (strings skipped); stops counting past `limit`.
int JsonDepth(std::string_view text, int limit);

}  // namespace voicesvc
