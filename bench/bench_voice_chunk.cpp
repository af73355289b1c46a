// Encoding one second of microphone audio for the voice socket (clamped PCM16, the WAV header, base64, the
// audio_input JSON) as the streamer does it, against copying the bytes that encoding produces. Goal: at most
// 5x the copy, and well under 3% of a 16.7 ms frame (0.5 ms). The base64 step alone (OpenSSL's encoder over
// the chunk's 32044 bytes) is measured too: it is the floor of the encoding.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/Base64.h"
#include "module/voice/MicrophoneStreamer.h"
#include "module/voice/VoiceEncoding.h"

namespace {

std::vector<float> OneSecond() {
    std::vector<float> samples(MicrophoneStreamer::SamplesPerBufferWindow);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 440 * static_cast<double>(i) / 16000));
    return samples;
}

std::string EncodedMessage() {
    std::vector<std::uint8_t> scratch;
    std::string message;
    voice::EncodeAudioInputMessage(OneSecond(), MicrophoneStreamer::SampleRate, scratch, message);
    return message;
}

// A fresh message each time (the socket takes it), the scratch bytes kept, as MicrophoneStreamer does.
void BM_EncodeOneChunk(benchmark::State& state) {
    const std::vector<float> samples = OneSecond();
    std::vector<std::uint8_t> scratch;
    for (auto _ : state) {
        std::string message;
        voice::EncodeAudioInputMessage(samples, MicrophoneStreamer::SampleRate, scratch, message);
        benchmark::DoNotOptimize(message.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(EncodedMessage().size()));
}
BENCHMARK(BM_EncodeOneChunk)->Unit(benchmark::kMicrosecond);

// The baseline: the same output bytes copied into a fresh string, as the encoding's one allocation does.
void BM_CopyChunkOutput(benchmark::State& state) {
    const std::string output = EncodedMessage();
    for (auto _ : state) {
        std::string copy(output.size(), '\0');
        std::memcpy(copy.data(), output.data(), output.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(output.size()));
}
BENCHMARK(BM_CopyChunkOutput)->Unit(benchmark::kMicrosecond);

// What bounds the encoding: OpenSSL's base64 over the header and PCM bytes, into a buffer kept.
void BM_Base64OfChunkBytes(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(voice::kWavHeaderBytes + MicrophoneStreamer::SamplesPerBufferWindow * 2);
    const std::vector<float> samples = OneSecond();
    voice::WriteWavHeader(bytes.data(), static_cast<int>(samples.size() * 2), MicrophoneStreamer::SampleRate,
                          1, 16);
    voice::WritePcm16Clamped(samples, bytes.data() + voice::kWavHeaderBytes);
    std::string out(engine::Base64EncodedLength(bytes.size()) + 1, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::Base64EncodeInto(bytes, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Base64OfChunkBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
