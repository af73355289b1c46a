#pragma once
// Writes a clip as a 16-bit PCM WAV file: the 44-byte header, then the samples as x × 32767 truncated and
// wrapped to 16 bits (no clamping), little-endian.
#include <string>

namespace engine {
class AudioClip;
}

class SavWav {
public:
    // A path that does not end in ".wav" (in any letter case) gets it appended; missing folders are made.
    // False, with a logged error, when the file cannot be written.
    static bool Save(std::string filePath, const engine::AudioClip* clip);
};
