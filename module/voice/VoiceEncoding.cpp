/*
 * Converts float samples to bytes and wraps them for sending or saving. The chunk functions share
 * one path: size the buffer, write the 44-byte header, write the clamped samples behind it, then
 * encode the whole as base64. The append functions instead grow a caller's buffer and leave what
 * it already holds. Numbers are written low byte first, as WAV requires.
 */
#include "module/voice/VoiceEncoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/data/Base64.h"

namespace voice {

namespace {

// Shifts instead of a memory copy make the order independent of the machine: 0x1234 is stored as
// 34 12.
void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xff);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// A chunk id's four ASCII bytes, without the text's closing NUL.
void PutTag(std::uint8_t* p, const char (&tag)[5]) {
    std::copy_n(tag, 4, p);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Truncation drops the fraction: 0.5 scales to 16383.5 and gives 16383, while 2.0 is clamped first
// and gives 32767.
std::int16_t ClampedPcm16(float x) {
    if (x != x) return 0;  // NaN: no defined conversion
    const float c = std::clamp(x, -1.0f, 1.0f);
    return static_cast<std::int16_t>(c * 32767.0f);
}

std::int16_t WrappedPcm16(float x) {
    const float scaled = x * 32767.0f;
    // Out of int range (or NaN) the conversion has no defined value; such samples become 0.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    // The integer conversion truncates and the mask keeps the low 16 bits: -1.5 becomes -49150,
    // whose low bits read as 16386.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(scaled) & 0xffff));
}

std::vector<std::int16_t> ConvertFloatToPCM16(std::span<const float> samples) {
    std::vector<std::int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), ClampedPcm16);
    return out;
}

std::vector<std::uint8_t> CreateWavHeader(int dataLength, int sampleRate, int channels, int bitsPerSample) {
    std::vector<std::uint8_t> h(kWavHeaderBytes);
    WriteWavHeader(h.data(), dataLength, sampleRate, channels, bitsPerSample);
    return h;
}

void WriteWavHeader(std::uint8_t* h, int dataLength, int sampleRate, int channels, int bitsPerSample) {
    PutTag(&h[0], "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36:
    // 2000 data bytes give 2036.
    PutLe32(&h[4], static_cast<std::uint32_t>(dataLength + 36));
    PutTag(&h[8], "WAVE");
    PutTag(&h[12], "fmt ");
    // Length of the format fields that follow, up to the "data" tag; the 1 after it marks plain
    // PCM.
    PutLe32(&h[16], 16);
    PutLe16(&h[20], 1);
    PutLe16(&h[22], static_cast<std::uint16_t>(channels));
    PutLe32(&h[24], static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: mono, 16 bit at 44100 Hz gives 88200. The field after it is the bytes of
    // one sample across the channels, here 2.
    PutLe32(&h[28], static_cast<std::uint32_t>(channels * bitsPerSample * sampleRate / 8));
    PutLe16(&h[32], static_cast<std::uint16_t>(channels * bitsPerSample / 8));
    PutLe16(&h[34], static_cast<std::uint16_t>(bitsPerSample));
    PutTag(&h[36], "data");
    PutLe32(&h[40], static_cast<std::uint32_t>(dataLength));
}

// The caller provides room for two bytes a sample at `out`; nothing is checked here.
void WritePcm16Clamped(std::span<const float> samples, std::uint8_t* out) {
    const float* in = samples.data();
    const size_t n = samples.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Eight samples a step, as the scalar form below computes them (the compiler does not vectorise that
    // one): NaN to 0, clamp, scale, truncate; the values fit in 16 bits, so the saturating pack is exact.
    const __m128 lo = _mm_set1_ps(-1.0f);
    const __m128 hi = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(32767.0f);
    auto convert = [&](__m128 x) {
        // The comparison yields a zero mask for NaN, which turns it into 0. It has to come before
        // the clamp: the max below returns its second operand for NaN, so the sample would end as
        // -32767.
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        x = _mm_min_ps(_mm_max_ps(x, lo), hi);
        return _mm_cvttps_epi32(_mm_mul_ps(x, scale));
    };
    // Twenty samples take two steps of eight, and the scalar loop does the last four. The
    // unaligned loads and stores accept any buffer address, and x86 stores the 16-bit values low
    // byte first, as PutLe16 does.
    for (; i + 8 <= n; i += 8) {
        const __m128i a = convert(_mm_loadu_ps(in + i));
        const __m128i b = convert(_mm_loadu_ps(in + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(a, b));
    }
#endif
    // Handles the rest after the vector steps, or the whole input where SSE2 is not available.
    for (; i < n; ++i) PutLe16(out + 2 * i, static_cast<std::uint16_t>(ClampedPcm16(in[i])));
}

void AppendPcm16Clamped(std::span<const float> samples, std::vector<std::uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + samples.size() * 2);
    // The pointer is taken after the resize, which may move the buffer.
    WritePcm16Clamped(samples, out.data() + at);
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
        // The bit pattern is kept, with no scaling or clamping: 1.0 is stored as 00 00 80 3F.
        PutLe32(p, std::bit_cast<std::uint32_t>(x));
        p += 4;
    }
}

namespace {

// Both message builders use these two halves, so their texts have the same form.
constexpr std::string_view kHead = R"({"type":"audio_input","data":")";
constexpr std::string_view kTail = R"("})";

// Header and clamped PCM16 of one chunk into `bytes`.
void WavChunkBytes(std::span<const float> samples, int sampleRate, std::vector<std::uint8_t>& bytes) {
    // Earlier contents are replaced, not appended to; a buffer that was large enough before keeps
    // its memory.
    bytes.resize(kWavHeaderBytes + samples.size() * 2);
    WriteWavHeader(bytes.data(), static_cast<int>(samples.size() * 2), sampleRate, 1, 16);
    WritePcm16Clamped(samples, bytes.data() + kWavHeaderBytes);
}

}  // namespace

std::string EncodeWavChunk(std::span<const float> samples, int sampleRate) {
    std::vector<std::uint8_t> bytes;
    WavChunkBytes(samples, sampleRate, bytes);
    return engine::Base64Encode(bytes);
}

void EncodeAudioInputMessage(std::span<const float> samples, int sampleRate,
                             std::vector<std::uint8_t>& scratch, std::string& message) {
    WavChunkBytes(samples, sampleRate, scratch);
    // The length is needed before encoding, because the encoder writes directly into the message
    // between head and tail.
    const size_t encoded = engine::Base64EncodedLength(scratch.size());
    // The encoder's closing NUL lands on the tail's first character, which is written after it.
    message.resize(kHead.size() + encoded + kTail.size());
    std::memcpy(message.data(), kHead.data(), kHead.size());
    engine::Base64EncodeInto(scratch, message.data() + kHead.size());
    std::memcpy(message.data() + kHead.size() + encoded, kTail.data(), kTail.size());
}

std::string AudioInputMessage(std::string_view base64) {
    std::string out;
    out.reserve(kHead.size() + base64.size() + kTail.size());
    out.append(kHead).append(base64).append(kTail);
    return out;
}

}  // namespace voice
