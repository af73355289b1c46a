/*
 * Checks incoming audio frames and turns their samples into utterances and reply texts.
 * HandleFrame takes a frame through JSON, base64 and, where present, the WAV header, then passes
 * one channel to Analyse, which measures the level in short windows and calls EndUtterance when
 * speech is over. The speech state lives in the Conversation and carries over from frame to frame,
 * so frames must arrive in order. The free functions build the JSON and WAV data sent back.
 */
#include "services/voice/VoiceProtocol.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace voicesvc {

namespace {

// Assembled byte by byte, so the result does not depend on the machine's byte order or on
// alignment.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
// Lowest byte first: 44100 is 0xAC44 and is stored as 44 AC 00 00.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Strict decoding: the length must be a multiple of four and characters outside the alphabet are
// refused, including the white space that OpenSSL would trim. The size cap keeps the length within
// an int.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 30)) return std::nullopt;
    size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text[text.size() - 2] == '=') ++padding;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '/'))
            return std::nullopt;
    }
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes, so these are cut off: "QQ==" decodes to 3
    // bytes, and with 2 of padding 1 remains.
    if (n < 0 || static_cast<size_t>(n) < padding) return std::nullopt;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
    // The extra byte is for the terminating zero that EVP_EncodeBlock writes. For 4 input bytes
    // the buffer is 9 long, and the resize leaves 8 characters.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

// The assistant message and its audio outputs share this id, which ties them together.
std::string MessageId(const Utterance& u) {
    return "reply-" + std::to_string(u.index);
}

}  // namespace

std::optional<WavInfo> ParseWavHeader(std::span<const std::uint8_t> b, std::string& error) {
    // Must come first: the reads below use fixed offsets up to byte 43.
    if (b.size() < 44) {
        error = "shorter than a WAV header";
        return std::nullopt;
    }
    if (std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0 ||
        std::memcmp(&b[12], "fmt ", 4) != 0 || std::memcmp(&b[36], "data", 4) != 0) {
        error = "chunk ids are not RIFF/WAVE/fmt /data";
        return std::nullopt;
    }
    WavInfo info;
    info.channels = Le16(&b[22]);
    info.sampleRate = static_cast<int>(Le32(&b[24]));
    info.bitsPerSample = Le16(&b[34]);
    info.dataBytes = Le32(&b[40]);
    if (Le32(&b[16]) != 16 || Le16(&b[20]) != 1 || info.bitsPerSample != 16 || info.channels < 1 ||
        info.channels > 2 || info.sampleRate < 8000 || info.sampleRate > 192000) {
        error = "not 16-bit PCM with one or two channels at 8000..192000 Hz";
        return std::nullopt;
    }
    // Bytes per frame of 16-bit samples. Stereo at 44100 Hz needs a block align of 4 and a byte
    // rate of 176400.
    const auto blockAlign = static_cast<std::uint32_t>(info.channels * 2);
    if (Le16(&b[32]) != blockAlign ||
        Le32(&b[28]) != blockAlign * static_cast<std::uint32_t>(info.sampleRate)) {
        error = "byte rate or block align disagree with the format";
        return std::nullopt;
    }
    // The RIFF size counts everything after its own first 8 bytes: the other 36 header bytes plus
    // the data.
    if (info.dataBytes != b.size() - 44 || Le32(&b[4]) != info.dataBytes + 36) {
        error = "sizes disagree with the data that follows";
        return std::nullopt;
    }
    if (info.dataBytes % blockAlign != 0) {
        error = "data is not a whole number of sample frames";
        return std::nullopt;
    }
    return info;
}

std::vector<std::uint8_t> MakeWav(std::span<const std::int16_t> samples, int sampleRate) {
    // Three samples give 6 data bytes, a RIFF size of 42 and a 50-byte result.
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out(44 + data);
    std::memcpy(&out[0], "RIFF", 4);
    Put32(&out[4], data + 36);
    std::memcpy(&out[8], "WAVE", 4);
    std::memcpy(&out[12], "fmt ", 4);
    Put32(&out[16], 16);
    Put16(&out[20], 1);
    Put16(&out[22], 1);
    Put32(&out[24], static_cast<std::uint32_t>(sampleRate));
    Put32(&out[28], static_cast<std::uint32_t>(sampleRate * 2));
    Put16(&out[32], 2);
    Put16(&out[34], 16);
    std::memcpy(&out[36], "data", 4);
    Put32(&out[40], data);
    for (size_t i = 0; i < samples.size(); ++i)
        Put16(&out[44 + 2 * i], static_cast<std::uint16_t>(samples[i]));
    return out;
}

Conversation::Conversation(ConversationOptions options) : options_(options) {}

// Every refusal returns before the counters and the speech state are touched, so a bad frame
// leaves the current utterance as it was.
FrameOutcome Conversation::HandleFrame(std::string_view frame) {
    FrameOutcome out;
    // Measured on the raw text, before the parser builds anything from it. Eight levels pass and
    // nine are refused.
    if (JsonDepth(frame, 16) > 8) {
        out.error = ErrorMessage("E0101", "invalid_json", "The message is nested too deeply");
        return out;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, tested on the next
    // line.
    const nlohmann::json doc = nlohmann::json::parse(frame, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        out.error = ErrorMessage("E0101", "invalid_json", "The message is not a JSON object");
        return out;
    }
    const auto type = doc.find("type");
    if (type == doc.end() || !type->is_string()) {
        out.error = ErrorMessage("E0102", "missing_type", "The message has no type");
        return out;
    }
    if (type->get_ref<const std::string&>() != "audio_input") {
        out.error = ErrorMessage("E0103", "unsupported_type", "Only audio_input messages are accepted");
        return out;
    }
    const auto data = doc.find("data");
    if (data == doc.end() || !data->is_string()) {
        out.error = ErrorMessage("E0104", "missing_data", "The audio_input has no data text");
        return out;
    }
    auto bytes = DecodeBase64(data->get_ref<const std::string&>());
    if (!bytes) {
        out.error = ErrorMessage("E0105", "invalid_base64", "The audio_input data is not base64");
        return out;
    }
    std::span<const std::uint8_t> pcm(*bytes);
    int rate = options_.headerlessRate;
    int channels = 1;
    // Data that starts with "RIFF" must then pass as WAV; a bad header is an error and is not
    // taken as headerless samples.
    if (bytes->size() >= 4 && std::memcmp(bytes->data(), "RIFF", 4) == 0) {
        std::string why;
        auto info = ParseWavHeader(*bytes, why);
        if (!info) {
            out.error = ErrorMessage("E0106", "invalid_wav", "The audio_input WAV header is invalid: " + why);
            return out;
        }
        out.wav = true;
        out.wavInfo = *info;
        rate = info->sampleRate;
        channels = info->channels;
        pcm = pcm.subspan(44);
    } else if (bytes->size() % 2 != 0) {
        out.error = ErrorMessage("E0107", "invalid_audio", "Headerless audio must be 16-bit samples");
        return out;
    }
    // Counts frames, not single samples: 8 bytes of stereo are 8 / 2 / 2 = 2 frames, read at
    // offsets 0 and 4.
    std::vector<std::int16_t> samples(pcm.size() / 2 / static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        // The first channel carries the level.
        const size_t at = i * 2 * static_cast<size_t>(channels);
        samples[i] = static_cast<std::int16_t>(Le16(&pcm[at]));
    }
    out.audio = true;
    out.samples = samples.size();
    out.seconds = static_cast<double>(samples.size()) / rate;
    ++audioInputs_;
    secondsReceived_ += out.seconds;
    Analyse(samples, rate, out.utterances);
    return out;
}

// Works in windows of a tenth of a second, 4410 samples at 44100 Hz. A window left unfinished
// continues with the next frame, so the way the sender cuts the audio does not shift the result at
// a constant rate.
void Conversation::Analyse(std::span<const std::int16_t> samples, int rate, std::vector<Utterance>& out) {
    const auto window = static_cast<size_t>(std::max(1, rate / 10));
    const double windowSeconds = static_cast<double>(window) / rate;
    for (std::int16_t s : samples) {
        // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
        windowSum_ += std::abs(static_cast<int>(s)) / 32768.0;
        if (++windowCount_ < window) continue;
        // Divides by the real count, not by the window size: after a change to a lower rate the
        // carried count can already exceed the new window.
        const double level = windowSum_ / static_cast<double>(windowCount_);
        windowSum_ = 0;
        windowCount_ = 0;
        if (level > options_.speechLevel) {
            speaking_ = true;
            // A pause counts once speech resumes: 1.0 s of speech, 0.3 s of silence and a new 0.1
            // s window make 1.4 s. Silence that ends the utterance is left out.
            speech_ += windowSeconds + silence_;
            silence_ = 0;
            // The small tolerance absorbs rounding: eight additions of 0.1 come out just below
            // 0.8. After a cut at the maximum, further speech starts a new utterance.
            if (speech_ >= options_.maxUtteranceSeconds - 1e-9) EndUtterance(out);
        } else if (speaking_) {
            silence_ += windowSeconds;
            if (silence_ >= options_.silenceSeconds - 1e-9) EndUtterance(out);
        }
    }
}

// Builds the reply from the measured length and resets the speech state. Both callers have cleared
// the level window already, so the next utterance starts on a fresh one.
void Conversation::EndUtterance(std::vector<Utterance>& out) {
    Utterance u;
    u.index = ++utterances_;
    u.speechSeconds = speech_;
    u.userText = "(" + Seconds(speech_) + " seconds of speech)";
    u.spoken = {"I heard you speak for " + Seconds(speech_) + " seconds.", "Tell me more."};
    // Joined from the sentences, so the text shown and the audio spoken agree.
    u.replyText = u.spoken[0] + " " + u.spoken[1];
    out.push_back(std::move(u));
    speaking_ = false;
    speech_ = 0;
    silence_ = 0;
}

// ordered_json keeps the members in the order written here; a plain json object would sort them by
// name.
std::string ErrorMessage(std::string_view code, std::string_view slug, std::string_view message) {
    return nlohmann::ordered_json{{"type", "error"}, {"code", code}, {"slug", slug}, {"message", message}}
        .dump();
}

std::string UserMessage(const Utterance& u) {
    return nlohmann::ordered_json{{"type", "user_message"},
                                  {"message", {{"role", "user"}, {"content", u.userText}}},
                                  {"from_text", false},
                                  {"interim", false}}
        .dump();
}

std::string AssistantMessage(const Utterance& u) {
    return nlohmann::ordered_json{{"type", "assistant_message"},
                                  {"id", MessageId(u)},
                                  {"message", {{"role", "assistant"}, {"content", u.replyText}}},
                                  {"from_text", false}}
        .dump();
}

// The index is the position of the sentence in the spoken list, while the id names the whole
// reply.
std::string AudioOutputMessage(const Utterance& u, int index, std::span<const std::uint8_t> wav) {
    return nlohmann::ordered_json{
        {"type", "audio_output"}, {"id", MessageId(u)}, {"index", index}, {"data", EncodeBase64(wav)}}
        .dump();
}

std::string AssistantEnd() {
    return R"({"type":"assistant_end"})";
}

// Counts brackets outside strings without checking that they match; that is left to the parser.
// {"a":[1]} gives 2, and a bracket inside a string adds nothing.
int JsonDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stops as soon as the answer is known to exceed the limit, so with a limit of 16 the
            // highest result is 17.
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

}  // namespace voicesvc
