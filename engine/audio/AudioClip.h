#pragma once
// Sound as float samples (-1..1), channels interleaved. A clip is a fixed number of sample frames at a
// frequency; reading and writing wrap around its end, so a clip can serve as a ring (the microphone
// records into a looping clip). Owned by whoever made it; others hold Ref<AudioClip>.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class AudioClip final : public Asset {
public:
    static constexpr std::string_view kAssetType = "audio";

    // A silent clip; lengthSamples, channels and frequency below 1 become 1.
    static std::unique_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels,
                                             int frequency);

    std::string_view assetType() const override { return kAssetType; }

    int samples() const { return lengthSamples_; }  // sample frames per channel
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    float length() const { return static_cast<float>(lengthSamples_) / static_cast<float>(frequency_); }

    // Fills `out` (its size decides how much) from sample frame `offsetSamples` on, wrapping at the end.
    void GetData(std::vector<float>& out, int offsetSamples) const;
    // Writes `data` from sample frame `offsetSamples` on, wrapping at the end.
    void SetData(const std::vector<float>& data, int offsetSamples);
    const std::vector<float>& data() const { return data_; }

private:
    AudioClip(std::string name, int lengthSamples, int channels, int frequency);
    size_t Start(int offsetSamples) const;

    int lengthSamples_;
    int channels_;
    int frequency_;
    std::vector<float> data_;
};

}  // namespace engine
