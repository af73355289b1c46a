// Encoding one second of microphone audio for the voice socket (clamped PCM16, the WAV header, base64, the
// audio_input JSON) against copying the bytes that encoding produces. Goal: at most 5x the copy, and well
// under 3% of a 16.7 ms frame (0.5 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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

void BM_EncodeOneChunk(benchmark::State& state) {
    const std::vector<float> samples = OneSecond();
    for (auto _ : state) {
        std::string message = voice::AudioInputMessage(MicrophoneStreamer::ProcessAudioChunk(samples));
        benchmark::DoNotOptimize(message.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 42760);
}
BENCHMARK(BM_EncodeOneChunk)->Unit(benchmark::kMicrosecond);

// The baseline: the same output bytes copied into a fresh string, as the encoding's allocations do.
void BM_CopyChunkOutput(benchmark::State& state) {
    const std::string output = voice::AudioInputMessage(MicrophoneStreamer::ProcessAudioChunk(OneSecond()));
    for (auto _ : state) {
        std::string copy(output.size(), '\0');
        std::memcpy(copy.data(), output.data(), output.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(output.size()));
}
BENCHMARK(BM_CopyChunkOutput)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
