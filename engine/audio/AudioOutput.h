#pragma once
// Where playing audio sources are heard: a mixer, a service of the world, that at the end of each frame
// mixes that frame's stretch of every playing clip (resampled, volume and mute applied, paused sources
// held) and queues it to the machine's output device through SDL2. Without a device (the default, and
// headless machines) the mix is silent with the same timing. Main thread only.
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

class AudioSource;
class World;

class AudioOutput {
public:
    static constexpr int kRate = 48000;

    explicit AudioOutput(World& world);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default output device; false (and the silent mixer stays) when there is none.
    bool UseSystemDevice();
    bool hasDevice() const { return device_ != 0; }

    // Called by AudioSource: a clip starts (the main clip, or a one-shot at a volume scale), or all of a
    // source's clips (or only its main clip) stop.
    void Start(AudioSource& source, AudioClip& clip, bool main, float volumeScale);
    void StopSource(const AudioSource& source, bool mainOnly);
    size_t voices() const { return voices_.size(); }
    // Peak of the last frame's mix (0..1), whether or not a device hears it.
    float lastPeak() const { return lastPeak_; }

private:
    struct Voice;
    void Mix();

    World& world_;
    int hook_ = 0;
    unsigned device_ = 0;
    double carry_ = 0;  // fraction of a sample frame left over from the last frame
    float lastPeak_ = 0;
    std::vector<std::unique_ptr<Voice>> voices_;
    std::vector<float> buffer_;
};

}  // namespace engine
