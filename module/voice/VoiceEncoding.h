#pragma once
// The sample encodings of the voice streamer family: float samples to signed 16-bit PCM (clamped, or wrapped
// as the headerless members and the WAV file writer do), the 44-byte WAV header, raw float bytes, base64,
// and the audio_input message that carries one chunk.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/RecordFields.h"

namespace voice {

inline constexpr int kWavHeaderBytes = 44;

// Clamped to [-1, 1], times 32767, truncated towards zero: -1 gives -32767. NaN gives 0.
std::int16_t ClampedPcm16(float x);
// Times 32767, truncated towards zero, then the low 16 bits (1.5 gives 49150, stored as -16386).
std::int16_t WrappedPcm16(float x);

std::vector<std::int16_t> ConvertFloatToPCM16(std::span<const float> samples);
std::vector<std::uint8_t> CreateWavHeader(int dataLength, int sampleRate, int channels, int bitsPerSample);
// The same 44 bytes written at `out`.
void WriteWavHeader(std::uint8_t* out, int dataLength, int sampleRate, int channels, int bitsPerSample);
// The clamped PCM16 of `samples`, little-endian, written at `out` (2 bytes a sample).
void WritePcm16Clamped(std::span<const float> samples, std::uint8_t* out);

// Little-endian bytes of the encodings.
void AppendPcm16Clamped(std::span<const float> samples, std::vector<std::uint8_t>& out);
void AppendPcm16Wrapped(std::span<const float> samples, std::vector<std::uint8_t>& out);
void AppendFloat32(std::span<const float> samples, std::vector<std::uint8_t>& out);

// Header (claiming `sampleRate`, mono, 16 bit) + clamped PCM16, as base64.
std::string EncodeWavChunk(std::span<const float> samples, int sampleRate);

// {"type":"audio_input","data":"<base64>"}: compact, the base64 written as it is (it needs no escaping).
std::string AudioInputMessage(std::string_view base64);

// The audio_input message of one chunk (header claiming `sampleRate`, mono, 16 bit + clamped PCM16, in
// base64), written straight into `message`, sized once. `scratch` holds the bytes being encoded; a caller
// that keeps it between chunks allocates nothing for them.
void EncodeAudioInputMessage(std::span<const float> samples, int sampleRate,
                             std::vector<std::uint8_t>& scratch, std::string& message);

// The record the message is the JSON form of.
struct AudioInputPayload {
    std::string type = "audio_input";
    std::string data;
    ENGINE_FIELDS(type, data)
};

}  // namespace voice
