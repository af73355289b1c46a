/*
 * Decodes sound bytes into an AudioClip by letting libsndfile read them through callbacks over a
 * view in memory. Both loaders end in the same decode step: one reads a whole file into a string
 * first, the other only derives the clip's name from the asset key. A failure is a null result
 * with the reason in the error string, which is left untouched on success.
 */
#include "engine/audio/AudioFile.h"

#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace engine {

namespace {

// Does not own the bytes: the view must stay valid until sf_close. The callbacks keep offset
// within 0..size, which MemRead relies on for its pointer arithmetic.
struct MemoryFile {
    std::string_view bytes;
    sf_count_t offset = 0;
};

sf_count_t MemLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// A target outside the data is refused and the offset stays put. With 100 bytes, SEEK_END and -10
// lands on 90, while 101 from the start gives -1.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR) to = f->offset + offset;
    if (whence == SEEK_END) to = size + offset;
    if (to < 0 || to > size) return -1;
    f->offset = to;
    return to;
}

// Hands out only what is left: asking for 64 bytes at offset 80 of 100 copies 20, and at the end
// the result is 0.
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->offset));
    std::memcpy(ptr, f->bytes.data() + f->offset, static_cast<size_t>(n));
    f->offset += n;
    return n;
}

sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemTell(void* user) {
    return static_cast<MemoryFile*>(user)->offset;
}

}  // namespace

std::unique_ptr<AudioClip> DecodeAudioClip(std::string_view bytes, std::string name, std::string& error) {
    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        error = "Sound " + name + " could not be decoded: " + sf_strerror(nullptr);
        return nullptr;
    }
    std::unique_ptr<AudioClip> clip;
    // Checked before the buffer is allocated, since its size comes from these header values. The
    // frame cap also keeps the later narrowing to int exact.
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 384000 ||
        info.frames < 1 || info.frames > kMaxDecodedFrames) {
        error = "Sound " + name + " has an unsupported shape";
    } else {
        std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        const sf_count_t got = sf_readf_float(sf, samples.data(), info.frames);
        if (got < 1) {
            error = "Sound " + name + " holds no samples";
        } else {
            // The decoder may deliver fewer frames than the header promised, so the clip is sized
            // by what was really read.
            samples.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
            clip = AudioClip::Create(std::move(name), static_cast<int>(got), info.channels, info.samplerate);
            clip->SetData(samples, 0);
        }
    }
    sf_close(sf);
    return clip;
}

std::unique_ptr<AudioClip> LoadAudioClipFile(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Sound file " + path.string() + " could not be read";
        return nullptr;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeAudioClip(bytes, path.stem().string(), error);
}

std::unique_ptr<Asset> LoadAudioClipAsset(std::string_view bytes, const std::string& key,
                                          std::string& error) {
    std::string_view name = key;
    if (const size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // A dot in first place is kept, so ".ogg" does not become an empty name. "sfx/door.open.wav"
    // becomes "door.open".
    if (const size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return DecodeAudioClip(bytes, std::string(name), error);
}

}  // namespace engine
