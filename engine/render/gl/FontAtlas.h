#pragma once
// Glyphs of one typeface, rasterised by FreeType on demand at the pixel sizes asked for and packed in
// shelves into one 8-bit coverage atlas. Private to the GL back end. When the atlas is full it is cleared
// and filled again with what the next frames ask for.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::gl {

struct Glyph {
    int width = 0, height = 0;       // bitmap size in pixels
    int bearingX = 0, bearingY = 0;  // from the pen position to the bitmap's left and top edges
    float advance = 0;               // pixels
    int atlasX = 0, atlasY = 0;      // top-left of the bitmap in the atlas
};

class FontAtlas {
public:
    static constexpr int kSize = 1024;

    // Null with `error` set when FreeType or the font file fails.
    static std::unique_ptr<FontAtlas> Open(const std::string& fontPath, std::string& error);
    ~FontAtlas();

    // The glyph of a code point at a pixel size (clamped to 4..256), rasterised when new.
    const Glyph& Get(std::uint32_t codePoint, int pixelSize);
    float LineHeight(int pixelSize);
    float Ascender(int pixelSize);

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // kSize × kSize, rows top-down
    std::uint64_t revision() const { return revision_; }
    // Raised when the atlas was cleared: glyphs fetched earlier are stale.
    std::uint64_t generation() const { return generation_; }

    // UTF-8 to code points; bad bytes become U+FFFD.
    static std::vector<std::uint32_t> Decode(std::string_view text);

private:
    FontAtlas() = default;
    bool SetSize(int pixelSize);
    void Clear();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::vector<std::uint8_t> pixels_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::uint64_t revision_ = 1;
    std::uint64_t generation_ = 0;
    int currentSize_ = 0;
};

}  // namespace engine::gl
