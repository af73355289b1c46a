/*
 * Turns a clip's float samples into a whole WAV image in memory and writes it with one call. The
 * path is settled first, then the folders and the file are made, so a path that cannot be opened
 * fails before samples are converted.
 */
#include "module/voice/SavWav.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/log/Log.h"
#include "module/voice/VoiceEncoding.h"

namespace fs = std::filesystem;

bool SavWav::Save(std::string filePath, const engine::AudioClip* clip) {
    std::string lower = filePath;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The lower-case copy serves the comparison alone: "Take.WAV" stays as it is, "take" becomes
    // "take.wav".
    if (!lower.ends_with(".wav")) filePath += ".wav";
    if (!clip) {
        engine::Log::Error("No clip to save as " + filePath);
        return false;
    }
    std::error_code ec;
    const fs::path path(filePath);
    // With an error code nothing is thrown here; a folder that could not be made shows when the
    // file fails to open.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        engine::Log::Error("WAV file " + filePath + " could not be created");
        return false;
    }
    // All channels' samples are written, so the header's data size is what follows it.
    const int channels = clip->channels();
    const auto& data = clip->data();
    // These 44 zero bytes keep the header's place, so the samples are appended behind it.
    std::vector<std::uint8_t> bytes(voice::kWavHeaderBytes, 0);
    bytes.reserve(voice::kWavHeaderBytes + data.size() * 2);
    voice::AppendPcm16Wrapped(std::span<const float>(data), bytes);
    // Two bytes a sample: 88200 floats give a data size of 176400.
    const auto header =
        voice::CreateWavHeader(static_cast<int>(data.size() * 2), clip->frequency(), channels, 16);
    std::copy(header.begin(), header.end(), bytes.begin());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error is seen by the test below.
    out.close();
    if (!out) {
        engine::Log::Error("WAV file " + filePath + " could not be written");
        return false;
    }
    return true;
}
