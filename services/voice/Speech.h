#pragma once
// Spoken replies: text to 16-bit mono PCM with espeak-ng, one synthesis at a time for the whole process.
#include <cstdint>
#include <string_view>
#include <vector>

namespace voicesvc {

struct SpeechAudio {
    std::vector<std::int16_t> samples;
    int sampleRate = 22050;
};

// Empty samples when espeak-ng is not usable (no voice data).
SpeechAudio Speak(std::string_view text);

}  // namespace voicesvc
