/*
 * Mixes the playing voices into one stereo float block at the end of each frame, as long as the
 * unscaled frame time. Sources add voices with Start and remove them with StopSource; Mix moves
 * each voice through its clip, drops the finished ones and queues the block if a device is open.
 * Voices hold references to source and clip, and lose their place in the list once either reads as
 * null.
 */
#include "engine/audio/AudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/audio/SdlAudio.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"

namespace engine {

// An empty clip reference also marks a finished voice: Mix clears it while looping and erases such
// voices afterwards, so the list does not change under the loop.
struct AudioOutput::Voice {
    Ref<AudioSource> source;
    Ref<AudioClip> clip;
    bool main = false;
    float volumeScale = 1;
    double position = 0;  // sample frames into the clip
};

AudioOutput::AudioOutput(World& world) : world_(world) {
    hook_ = world_.AddHook(FramePhase::EndOfFrame, [this] { Mix(); });
}

AudioOutput::~AudioOutput() {
    // The hook captures this object, so it has to go before the members do.
    world_.RemoveHook(hook_);
    if (device_) SDL_CloseAudioDevice(device_);
}

bool AudioOutput::UseSystemDevice() {
    if (device_) return true;
    if (!SdlAudio::Acquire()) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    // With 0 allowed changes SDL converts to the requested format itself, so Mix can rely on 48
    // kHz stereo floats without looking at `have`.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        Log::Warning(std::string("No audio output device: ") + SDL_GetError());
        return false;
    }
    // SDL opens devices paused; nothing would be heard without this.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::Start(AudioSource& source, AudioClip& clip, bool main, float volumeScale) {
    // A source has at most one main voice, so a restart replaces it. One-shots skip this and
    // overlap.
    if (main) StopSource(source, true);
    auto v = std::make_unique<Voice>();
    v->source = &source;
    v->clip = &clip;
    v->main = main;
    v->volumeScale = volumeScale;
    voices_.push_back(std::move(v));
}

void AudioOutput::StopSource(const AudioSource& source, bool mainOnly) {
    std::erase_if(voices_,
                  [&](const auto& v) { return v->source.get() == &source && (!mainOnly || v->main); });
}

void AudioOutput::Mix() {
    // Frame times rarely give whole sample frames. At 144 frames a second each is worth 333.33:
    // two blocks of 333 are mixed, then the carried thirds make one of 334, so no drift builds up.
    const double exact = world_.time().unscaledDeltaTime * kRate + carry_;
    const auto frames = static_cast<size_t>(std::max(0.0, std::floor(exact)));
    carry_ = exact - static_cast<double>(frames);
    buffer_.assign(frames * 2, 0.0f);
    for (auto& v : voices_) {
        AudioSource* source = v->source.get();
        AudioClip* clip = v->clip.get();
        if (!source || !clip) {
            v->clip.reset();
            continue;
        }
        if (source->isPaused()) continue;
        const bool loop = v->main && source->loop;
        // Clip frames to advance per output frame: a 44100 Hz clip at pitch 1 moves 0.91875. A
        // negative pitch plays forwards at the same speed.
        const double step = static_cast<double>(clip->frequency()) / kRate * std::fabs(source->pitch);
        const float gain = source->mute ? 0.0f : source->volume() * v->volumeScale;
        const int channels = clip->channels();
        const auto& data = clip->data();
        const double length = clip->samples();
        for (size_t i = 0; i < frames; ++i) {
            if (v->position >= length) {
                if (!loop) {
                    v->clip.reset();
                    break;
                }
                // Keeps the overshoot so that a loop stays in time: position 100.5 in a clip of
                // 100 frames goes on at 0.5.
                v->position = std::fmod(v->position, length);
            }
            const auto at = static_cast<size_t>(v->position) * static_cast<size_t>(channels);
            const float left = data[at];
            // Mono is heard on both sides; channels after the second are not mixed.
            const float right = channels > 1 ? data[at + 1] : left;
            buffer_[2 * i] += left * gain;
            buffer_[2 * i + 1] += right * gain;
            v->position += step;
        }
    }
    std::erase_if(voices_, [](const auto& v) { return !v->clip; });
    float peak = 0;
    for (float& s : buffer_) {
        // Overlapping voices can add up past full scale. The peak is taken after the clamp, so it
        // stays within 1.
        s = std::clamp(s, -1.0f, 1.0f);
        peak = std::max(peak, std::fabs(s));
    }
    lastPeak_ = peak;
    // A device that fell behind (a stalled frame) gets no more than a fifth of a second queued.
    if (device_ && !buffer_.empty() && SDL_GetQueuedAudioSize(device_) < kRate * 2 * sizeof(float) / 5)
        SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(buffer_.size() * sizeof(float)));
}

}  // namespace engine
