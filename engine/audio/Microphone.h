#pragma once
// Microphone recording into clips, a service of the world (world.Service<Microphone>()). A recording writes
// mono float samples at its own rate into a clip it made: a looping one wraps (the clip is a ring), a
// one-shot one stops at the clip's end. Samples arrive at the start of each frame, as many as the world's
// unscaled clock says have been recorded since the start, so the record position follows the clock exactly.
//
// Devices: none until one is chosen. A simulated device is fed by silence, a tone or a WAV file (looped),
// on its own clock that starts with its first recording and runs on between recordings;
// the system devices are the machine's capture devices through SDL2, listed when there is an audio system.
// The empty device name means the default device, the first of the list. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

class World;

// What a simulated device hears.
struct MicrophoneFeed {
    enum class Kind { Silence, Tone, Samples };
    Kind kind = Kind::Silence;
    float toneHz = 440;
    float amplitude = 0.5f;
    double toneSeconds = 0;      // Tone: > 0 for a tone of this length followed by silence
    std::vector<float> samples;  // Samples: mono, looped
    int samplesRate = 16000;

    // "silence", "tone:HZ", "tone:HZ:SECONDS" or the path of a WAV/OGG file. Nothing (and `error`) otherwise.
    static std::optional<MicrophoneFeed> Parse(std::string_view text, std::string& error);
    // The value at `seconds` of the device's own time, which starts with its first recording.
    float SampleAt(double seconds) const;
};

class Microphone {
public:
    explicit Microphone(World& world);
    ~Microphone();
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    std::vector<std::string> devices() const;

    // Replaces the device list with one simulated device.
    void UseSimulatedDevice(std::string name, MicrophoneFeed feed);
    // Replaces the device list with the machine's capture devices (empty without an audio system).
    void UseSystemDevices();
    // Ends every recording and forgets every device.
    void RemoveDevices();

    // Starts recording `device` (empty: the default) into a new clip of `lengthSeconds` at `frequency` Hz.
    // Each clip is a recording of its own, so several components can record one device side by side; a
    // recording ends when its clip is dropped. Nothing, with a logged error, without a device.
    std::shared_ptr<AudioClip> Start(std::string_view device, bool loop, int lengthSeconds, int frequency);
    // Ends the recording into `clip`, or without one every recording of the device.
    void End(std::string_view device, const AudioClip* clip = nullptr);
    // Of the recording into `clip`, or without one the device's newest recording.
    bool IsRecording(std::string_view device, const AudioClip* clip = nullptr) const;
    // Sample frame the recording writes next; 0 when it is not recording.
    int GetPosition(std::string_view device, const AudioClip* clip = nullptr) const;

private:
    struct Device;
    struct Recording;
    Device* Resolve(std::string_view name) const;
    void Advance();

    World& world_;
    int hook_ = 0;
    std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace engine
