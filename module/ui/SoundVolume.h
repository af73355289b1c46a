#pragma once
// What the sound-effects controls (`AudioControl`, `audioControl_landscape`) do to their list of sources.
#include <string_view>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace sound_volume {

// The music's object keeps its own volume.
inline constexpr std::string_view kMusicObject = "BG_Music";

using SourceList = std::vector<engine::Ref<engine::AudioSource>>;

inline SourceList ActiveSourcesExceptMusic(const engine::World& world) {
    SourceList out;
    for (engine::AudioSource* source : world.FindObjectsOfType<engine::AudioSource>()) {
        if (source->gameObject()->name() != kMusicObject) out.emplace_back(source);
    }
    return out;
}

inline void SetVolume(const SourceList& sources, float volume) {
    for (const auto& ref : sources) {
        if (engine::AudioSource* source = ref.get()) source->setVolume(volume);
    }
}

// The first listed source's volume; `current` when the list is empty (or its first source is gone).
inline float FirstVolume(const SourceList& sources, float current) {
    if (sources.empty()) return current;
    engine::AudioSource* first = sources.front().get();
    return first ? first->volume() : current;
}

}  // namespace sound_volume
