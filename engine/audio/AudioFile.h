#pragma once
// Decoding of sound files (WAV, OGG/Vorbis, FLAC: whatever libsndfile reads) into clips, from memory or
// from a file. Outside bytes never crash: a file that does not decode gives nothing and an error text.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/core/Asset.h"

namespace engine {

// Longest sound accepted, in sample frames (10 minutes at 48 kHz), so a forged header cannot ask for
// gigabytes.
inline constexpr long long kMaxDecodedFrames = 48000LL * 600;

std::unique_ptr<AudioClip> DecodeAudioClip(std::string_view bytes, std::string name, std::string& error);
std::unique_ptr<AudioClip> LoadAudioClipFile(const std::filesystem::path& path, std::string& error);

// The content catalogue's loader for the "audio" kind; the clip is named after the key's file name.
std::unique_ptr<Asset> LoadAudioClipAsset(std::string_view bytes, const std::string& key, std::string& error);

}  // namespace engine
