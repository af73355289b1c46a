#include "module/voice/VoiceEncoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/data/Base64.h"

namespace voice {

namespace {

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xff);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::int16_t ClampedPcm16(float x) {
    const float c = std::clamp(x, -1.0f, 1.0f);
    return static_cast<std::int16_t>(c * 32767.0f);
}

std::int16_t WrappedPcm16(float x) {
    const float scaled = x * 32767.0f;
    // Out of int range (or NaN) the conversion has no defined value; such samples become 0.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(scaled) & 0xffff));
}

std::vector<std::int16_t> ConvertFloatToPCM16(std::span<const float> samples) {
    std::vector<std::int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), ClampedPcm16);
    return out;
}

std::vector<std::uint8_t> CreateWavHeader(int dataLength, int sampleRate, int channels, int bitsPerSample) {
    std::vector<std::uint8_t> h(kWavHeaderBytes);
    std::memcpy(&h[0], "RIFF", 4);
    PutLe32(&h[4], static_cast<std::uint32_t>(dataLength + 36));
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    PutLe32(&h[16], 16);
    PutLe16(&h[20], 1);
    PutLe16(&h[22], static_cast<std::uint16_t>(channels));
    PutLe32(&h[24], static_cast<std::uint32_t>(sampleRate));
    PutLe32(&h[28], static_cast<std::uint32_t>(channels * bitsPerSample * sampleRate / 8));
    PutLe16(&h[32], static_cast<std::uint16_t>(channels * bitsPerSample / 8));
    PutLe16(&h[34], static_cast<std::uint16_t>(bitsPerSample));
    std::memcpy(&h[36], "data", 4);
    PutLe32(&h[40], static_cast<std::uint32_t>(dataLength));
    return h;
}

void AppendPcm16Clamped(std::span<const float> samples, std::vector<std::uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + samples.size() * 2);
    std::uint8_t* p = out.data() + at;
    for (float x : samples) {
        PutLe16(p, static_cast<std::uint16_t>(ClampedPcm16(x)));
        p += 2;
    }
}

void AppendPcm16Wrapped(std::span<const float> samples, std::vector<std::uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + samples.size() * 2);
    std::uint8_t* p = out.data() + at;
    for (float x : samples) {
        PutLe16(p, static_cast<std::uint16_t>(WrappedPcm16(x)));
        p += 2;
    }
}

void AppendFloat32(std::span<const float> samples, std::vector<std::uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + samples.size() * 4);
    std::uint8_t* p = out.data() + at;
    for (float x : samples) {
        PutLe32(p, std::bit_cast<std::uint32_t>(x));
        p += 4;
    }
}

std::string EncodeWavChunk(std::span<const float> samples, int sampleRate) {
    std::vector<std::uint8_t> bytes =
        CreateWavHeader(static_cast<int>(samples.size() * 2), sampleRate, 1, 16);
    bytes.reserve(kWavHeaderBytes + samples.size() * 2);
    AppendPcm16Clamped(samples, bytes);
    return engine::Base64Encode(bytes);
}

std::string AudioInputMessage(std::string_view base64) {
    static constexpr std::string_view kHead = R"({"type":"audio_input","data":")";
    static constexpr std::string_view kTail = R"("})";
    std::string out;
    out.reserve(kHead.size() + base64.size() + kTail.size());
    out.append(kHead).append(base64).append(kTail);
    return out;
}

}  // namespace voice
