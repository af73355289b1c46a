/*
 * Keeps samples in one interleaved buffer and copies runs of them in and out as a ring. Start
 * turns a frame offset into a buffer index, from which GetData and SetData step on, returning to 0
 * at the end.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>

namespace engine {

// data_ is sized from the clamped members, so it is never empty; the modulo in Start and the copy
// loops rely on that.
AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency)
    : Asset(std::move(name)),
      lengthSamples_(std::max(1, lengthSamples)),
      channels_(std::max(1, channels)),
      frequency_(std::max(1, frequency)),
      data_(static_cast<size_t>(lengthSamples_) * static_cast<size_t>(channels_), 0.0f) {}

std::unique_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels,
                                             int frequency) {
    return std::unique_ptr<AudioClip>(new AudioClip(std::move(name), lengthSamples, channels, frequency));
}

size_t AudioClip::Start(int offsetSamples) const {
    const long long frames = lengthSamples_;
    // % keeps the sign in C++: with 100 frames, offset -10 gives -10, then 90 after adding 100.
    const long long frame = ((static_cast<long long>(offsetSamples) % frames) + frames) % frames;
    return static_cast<size_t>(frame) * static_cast<size_t>(channels_);
}

void AudioClip::GetData(std::vector<float>& out, int offsetSamples) const {
    size_t i = Start(offsetSamples);
    for (float& sample : out) {
        sample = data_[i];
        if (++i == data_.size()) i = 0;
    }
}

void AudioClip::SetData(const std::vector<float>& data, int offsetSamples) {
    size_t i = Start(offsetSamples);
    // Data longer than the clip overwrites what this call wrote first.
    for (float sample : data) {
        data_[i] = sample;
        if (++i == data_.size()) i = 0;
    }
}

}  // namespace engine
