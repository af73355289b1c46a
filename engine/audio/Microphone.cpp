/*
 * Records simulated or SDL capture devices into mono clips. Start makes a clip and files a
 * Recording under its device; a hook then runs Advance in the Sources phase of each frame, which
 * works out from the unscaled clock how many samples are due and writes them. The caller owns the
 * clip and the Recording holds only a weak reference, so dropping the clip ends the recording.
 * Stopped recordings are pruned in Start, End and Advance, and replacing the device list destroys
 * them all.
 */
#include "engine/audio/Microphone.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "engine/audio/AudioFile.h"
#include "engine/audio/SdlAudio.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

// The whole text must be a number, so "440x" and an empty text fail. from_chars also accepts "inf"
// and "nan", which the last test turns away.
bool ParseNumber(std::string_view text, double& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

std::optional<MicrophoneFeed> MicrophoneFeed::Parse(std::string_view text, std::string& error) {
    MicrophoneFeed feed;
    if (text == "silence") return feed;
    if (text.starts_with("tone:")) {
        std::string_view rest = text.substr(5);
        // "tone:440:2" splits into "440" and "2". With no second colon, or nothing after it,
        // seconds stays empty and the tone never ends.
        std::string_view hz = rest, seconds;
        if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
            hz = rest.substr(0, colon);
            seconds = rest.substr(colon + 1);
        }
        double value = 0, length = 0;
        if (!ParseNumber(hz, value) || value <= 0 || value > 20000 ||
            (!seconds.empty() && (!ParseNumber(seconds, length) || length <= 0))) {
            error = "Microphone tone must be tone:HZ or tone:HZ:SECONDS, got " + std::string(text);
            return std::nullopt;
        }
        feed.kind = Kind::Tone;
        feed.toneHz = static_cast<float>(value);
        feed.toneSeconds = length;
        return feed;
    }
    // Any other text is taken as a path, and the loader's error text is passed on.
    auto clip = LoadAudioClipFile(std::string(text), error);
    if (!clip) return std::nullopt;
    // Mixed down to one channel.
    const int channels = clip->channels();
    const auto& data = clip->data();
    feed.kind = Kind::Samples;
    feed.samplesRate = clip->frequency();
    feed.samples.resize(static_cast<size_t>(clip->samples()));
    for (size_t i = 0; i < feed.samples.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += data[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        // The average, not the sum, keeps the level in range: 0.8 and 0.4 give 0.6.
        feed.samples[i] = sum / static_cast<float>(channels);
    }
    return feed;
}

// Depends only on the time and the feed, so recordings made side by side hear the same signal. The
// time must not be negative, or the sample index would be too.
float MicrophoneFeed::SampleAt(double seconds) const {
    switch (kind) {
        case Kind::Silence:
            return 0;
        case Kind::Tone:
            if (toneSeconds > 0 && seconds >= toneSeconds) return 0;
            return amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * toneHz * seconds));
        case Kind::Samples: {
            if (samples.empty()) return 0;
            // Takes the sample at or before the time, wrapped for the loop: with 16000 samples at
            // 16000 Hz, 1.25 s is index 20000, which reads sample 4000.
            const auto index = static_cast<long long>(std::floor(seconds * samplesRate));
            return samples[static_cast<size_t>(index % static_cast<long long>(samples.size()))];
        }
    }
    return 0;
}

// Owns its SDL capture device, hence no copies: two owners would close the same device twice.
// `written` counts on without wrapping; the place in the clip is its remainder by `length`.
struct Microphone::Recording {
    std::weak_ptr<AudioClip> clip;
    const AudioClip* key = nullptr;  // the clip's address, to find the recording while it lives
    double feedStart =
        0;  // the device's own time at the start, seconds: what it hears goes on between recordings
    bool loop = false;
    int length = 0;  // sample frames of the clip
    int frequency = 0;
    double elapsed = 0;     // seconds of recording, from the world's unscaled clock
    long long written = 0;  // sample frames produced since the start
    bool running = true;
    SDL_AudioDeviceID sdl = 0;
    std::vector<float> pending;  // system devices: samples taken from SDL, not yet due

    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording() { Stop(); }
    // May be called again, as the destructor does after an explicit stop: the zeroed id keeps the
    // device from being closed twice.
    void Stop() {
        running = false;
        if (sdl) SDL_CloseAudioDevice(sdl);
        sdl = 0;
    }
    bool live() const { return running && !clip.expired(); }
};

struct Microphone::Device {
    std::string name;
    bool system = false;
    std::optional<double> origin;  // the world's unscaled time when the device was first recorded
    MicrophoneFeed feed;
    // Each clip is its own recording of the device, so two components can record it side by side.
    std::vector<std::unique_ptr<Recording>> recordings;

    Recording* Find(const AudioClip* clip) {
        // Without a clip: the newest recording.
        for (auto it = recordings.rbegin(); it != recordings.rend(); ++it) {
            // The first match from the newest end decides. If it has ended the answer is null, and
            // older recordings are not tried.
            if (!clip || (*it)->key == clip) return (*it)->live() ? it->get() : nullptr;
        }
        return nullptr;
    }
    void Prune() {
        // Erasing destroys the Recording, which closes its capture device. Pointers obtained from
        // Find to erased recordings dangle after this.
        std::erase_if(recordings, [](const auto& r) { return !r->live(); });
    }
};

Microphone::Microphone(World& world) : world_(world) {
    hook_ = world_.AddHook(FramePhase::Sources, [this] { Advance(); });
}

Microphone::~Microphone() {
    // Unhooked first so that Advance cannot run on a list that is being torn down.
    world_.RemoveHook(hook_);
    devices_.clear();
}

std::vector<std::string> Microphone::devices() const {
    std::vector<std::string> names;
    for (const auto& d : devices_) names.push_back(d->name);
    return names;
}

void Microphone::UseSimulatedDevice(std::string name, MicrophoneFeed feed) {
    // Ends the recordings in progress. Their clips stay with whoever holds them but are filled no
    // further.
    devices_.clear();
    auto device = std::make_unique<Device>();
    device->name = std::move(name);
    device->feed = std::move(feed);
    devices_.push_back(std::move(device));
}

void Microphone::UseSystemDevices() {
    devices_.clear();
    if (!SdlAudio::Acquire()) return;
    // The 1 asks for capture devices. SDL may answer -1 when it cannot tell, and then the loop
    // does not run.
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        // Start opens devices by name, so one without a name could not be used.
        if (!name) continue;
        auto device = std::make_unique<Device>();
        device->name = name;
        device->system = true;
        devices_.push_back(std::move(device));
    }
    if (devices_.empty()) Log::Warning("No capture device found");
}

void Microphone::RemoveDevices() {
    devices_.clear();
}

// The pointer is good until the device list is replaced. Where names repeat, the first device
// wins.
Microphone::Device* Microphone::Resolve(std::string_view name) const {
    if (devices_.empty()) return nullptr;
    if (name.empty()) return devices_.front().get();
    for (const auto& d : devices_) {
        if (d->name == name) return d.get();
    }
    return nullptr;
}

std::shared_ptr<AudioClip> Microphone::Start(std::string_view deviceName, bool loop, int lengthSeconds,
                                             int frequency) {
    Device* device = Resolve(deviceName);
    if (!device) {
        Log::Warning(deviceName.empty() ? std::string("No microphone to record from")
                                        : "Microphone " + std::string(deviceName) + " does not exist");
        return nullptr;
    }
    // The limits also protect the int product below: 3600 * 192000 is 691,200,000, well within
    // range.
    if (lengthSeconds < 1 || lengthSeconds > 3600 || frequency < 1 || frequency > 192000) {
        Log::Error("Microphone recording needs 1..3600 s at 1..192000 Hz");
        return nullptr;
    }
    device->Prune();
    const int length = lengthSeconds * frequency;
    // This is the only strong reference; the caller has to keep it for the recording to go on.
    std::shared_ptr<AudioClip> clip(AudioClip::Create("Microphone", length, 1, frequency));
    auto rec = std::make_unique<Recording>();
    rec->clip = clip;
    rec->key = clip.get();
    rec->loop = loop;
    rec->length = length;
    rec->frequency = frequency;
    // Set once per device. If the first recording starts at 10 s and another at 14 s, the second
    // has a feedStart of 4 and hears the feed from its fourth second.
    if (!device->origin) device->origin = world_.time().unscaledTime;
    rec->feedStart = world_.time().unscaledTime - *device->origin;
    if (device->system) {
        SDL_AudioSpec want{}, have{};
        want.freq = frequency;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 1024;
        // With no callback set SDL queues what it captures, as SDL_DequeueAudio needs. With 0
        // allowed changes it converts to mono floats at the clip's rate, so one float is one
        // sample frame.
        rec->sdl = SDL_OpenAudioDevice(device->name.c_str(), 1, &want, &have, 0);
        if (!rec->sdl) {
            Log::Error("Microphone " + device->name + " could not be opened: " + SDL_GetError());
            // The recording is not in the list yet, so clip and recording both vanish here.
            return nullptr;
        }
        SDL_PauseAudioDevice(rec->sdl, 0);
    }
    device->recordings.push_back(std::move(rec));
    return clip;
}

void Microphone::End(std::string_view deviceName, const AudioClip* clip) {
    Device* device = Resolve(deviceName);
    if (!device) return;
    for (auto& r : device->recordings) {
        // Only stops; the erasing waits for Prune so that the list is not changed under the loop.
        // Samples that came due since the last Advance are not written.
        if (!clip || r->key == clip) r->Stop();
    }
    device->Prune();
}

bool Microphone::IsRecording(std::string_view deviceName, const AudioClip* clip) const {
    Device* device = Resolve(deviceName);
    return device && device->Find(clip) != nullptr;
}

int Microphone::GetPosition(std::string_view deviceName, const AudioClip* clip) const {
    Device* device = Resolve(deviceName);
    const Recording* rec = device ? device->Find(clip) : nullptr;
    // In a ring of 16000 frames, 20000 written means position 4000.
    return rec ? static_cast<int>(rec->written % rec->length) : 0;
}

void Microphone::Advance() {
    const double delta = world_.time().unscaledDeltaTime;
    std::vector<float> block;
    for (auto& device : devices_) {
        for (auto& recording : device->recordings) {
            Recording& rec = *recording;
            // Holding the strong reference keeps the clip alive until its samples are written.
            std::shared_ptr<AudioClip> clip = rec.clip.lock();
            if (!rec.running || !clip) {
                rec.Stop();
                continue;
            }
            rec.elapsed += delta;
            // Counted from the total elapsed time, not per frame, so rounding losses do not add
            // up. The small addition lifts a product like 159.9999999 to the 160 it stands for.
            long long due = static_cast<long long>(std::floor(rec.elapsed * rec.frequency + 1e-6));
            // A one-shot recording is never due more than the clip holds.
            if (!rec.loop) due = std::min<long long>(due, rec.length);
            if (device->system) {
                // The device delivers in its own rhythm; the clock decides what is due, the device what
                // exists.
                float chunk[4096];
                Uint32 got = 0;
                // Empties SDL's queue each frame, even of samples that are not due yet; those wait
                // in `pending`.
                while ((got = SDL_DequeueAudio(rec.sdl, chunk, sizeof chunk)) > 0)
                    rec.pending.insert(rec.pending.end(), chunk, chunk + got / sizeof(float));
                // If the device lags behind the clock, only what has arrived is written and the
                // rest follows in later frames.
                due = std::min<long long>(due, rec.written + static_cast<long long>(rec.pending.size()));
            }
            long long count = due - rec.written;
            if (count > 0) {
                // Only the newest ring's worth can survive a long stall.
                const long long skip = std::max<long long>(0, count - rec.length);
                // With a ring of 16000 and 40000 samples to write, 24000 are skipped and the last
                // 16000 kept. `written` counts the skipped ones too, so ring position and feed
                // time stay right.
                rec.written += skip;
                count -= skip;
                block.resize(static_cast<size_t>(count));
                if (device->system) {
                    std::copy_n(rec.pending.begin() + static_cast<std::ptrdiff_t>(skip), count,
                                block.begin());
                    // Removes skipped and copied samples together, leaving the early ones at the
                    // front for the next frame.
                    rec.pending.erase(rec.pending.begin(),
                                      rec.pending.begin() + static_cast<std::ptrdiff_t>(skip + count));
                } else {
                    // Each sample's time comes from its absolute index: with feedStart 4 and 8000
                    // written at 16000 Hz, the block begins at 4.5 s of device time.
                    for (long long i = 0; i < count; ++i)
                        block[static_cast<size_t>(i)] = device->feed.SampleAt(
                            rec.feedStart + static_cast<double>(rec.written + i) / rec.frequency);
                }
                // The block may run past the clip's end: at position 15900 of 16000, 200 samples
                // leave 100 for the front of the ring, so SetData has to deal with the wrap.
                clip->SetData(block, static_cast<int>(rec.written % rec.length));
                rec.written += count;
            }
            // A full one-shot closes its device at once instead of a frame later.
            if (!rec.loop && rec.written >= rec.length) rec.Stop();
        }
        // Done after the inner loop, because erasing inside it would invalidate the iteration.
        device->Prune();
    }
}

}  // namespace engine
