/*
 * Rasterises glyphs through FreeType the first time they are asked for and keeps them, with their
 * metrics, in one coverage image. Get looks in the map first, then renders the glyph and packs it
 * on the current shelf, starting a new shelf or clearing everything when room runs out. Users
 * compare generation() to learn that earlier positions are gone and revision() to learn that the
 * pixels need another upload.
 */
#include "engine/render/gl/FontAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace engine::gl {

struct FontAtlas::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

std::unique_ptr<FontAtlas> FontAtlas::Open(const std::string& fontPath, std::string& error) {
    auto atlas = std::unique_ptr<FontAtlas>(new FontAtlas());
    atlas->impl_ = std::make_unique<Impl>();
    if (FT_Init_FreeType(&atlas->impl_->library) != 0) {
        error = "FreeType does not start";
        return nullptr;
    }
    // On failure the destructor closes the library; the face is still null and is skipped.
    if (FT_New_Face(atlas->impl_->library, fontPath.c_str(), 0, &atlas->impl_->face) != 0) {
        error = "font " + fontPath + " does not open";
        return nullptr;
    }
    atlas->pixels_.assign(static_cast<size_t>(kSize) * kSize, 0);
    return atlas;
}

FontAtlas::~FontAtlas() {
    if (!impl_) return;
    // The face goes first: FT_Done_FreeType also frees the library's faces, so the other order
    // would free it twice.
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

bool FontAtlas::SetSize(int pixelSize) {
    if (currentSize_ == pixelSize) return true;
    if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    currentSize_ = pixelSize;
    return true;
}

float FontAtlas::LineHeight(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 4, 256);
    if (!SetSize(pixelSize)) return static_cast<float>(pixelSize);
    // FreeType's metrics are in 1/64 pixel: 1216 means 19 pixels.
    return static_cast<float>(impl_->face->size->metrics.height) / 64.0f;
}

float FontAtlas::Ascender(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 4, 256);
    if (!SetSize(pixelSize)) return static_cast<float>(pixelSize);
    return static_cast<float>(impl_->face->size->metrics.ascender) / 64.0f;
}

void FontAtlas::Clear() {
    glyphs_.clear();
    std::fill(pixels_.begin(), pixels_.end(), 0);
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    ++generation_;
    ++revision_;
}

// The reference stays valid while other glyphs are added, as unordered_map does not move its
// elements, but not past a Clear.
const Glyph& FontAtlas::Get(std::uint32_t codePoint, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 4, 256);
    const std::uint64_t id = (static_cast<std::uint64_t>(pixelSize) << 32) | codePoint;
    if (auto it = glyphs_.find(id); it != glyphs_.end()) return it->second;
    Glyph glyph;
    FT_Face face = impl_->face;
    if (SetSize(pixelSize) && FT_Load_Char(face, codePoint, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.bearingX = face->glyph->bitmap_left;
        glyph.bearingY = face->glyph->bitmap_top;
        glyph.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
        // One less than the atlas at most, to leave the one-pixel gap. An empty atlas therefore
        // has room for each glyph that passes, and the retry after Clear ends.
        if (glyph.width > 0 && glyph.height > 0 && glyph.width < kSize && glyph.height < kSize) {
            if (shelfX_ + glyph.width + 1 > kSize) {
                shelfX_ = 0;
                shelfY_ += shelfHeight_ + 1;
                shelfHeight_ = 0;
            }
            if (shelfY_ + glyph.height + 1 > kSize) {
                Clear();
                return Get(codePoint, pixelSize);
            }
            glyph.atlasX = shelfX_;
            glyph.atlasY = shelfY_;
            for (int row = 0; row < glyph.height; ++row) {
                // Rows are copied singly because the bitmap's pitch can differ from its width.
                const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                std::copy_n(src, glyph.width,
                            pixels_.begin() + (static_cast<std::ptrdiff_t>(shelfY_ + row) * kSize + shelfX_));
            }
            shelfX_ += glyph.width + 1;
            shelfHeight_ = std::max(shelfHeight_, glyph.height);
            ++revision_;
        } else {
            // A blank or oversized glyph keeps its advance, so the pen still moves.
            glyph.width = glyph.height = 0;
        }
    }
    return glyphs_.emplace(id, glyph).first->second;
}

std::vector<std::uint32_t> FontAtlas::Decode(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the number of continuation bytes, or -1 for a byte that
        // cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // C3 A9 gives 3 from the lead byte, then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) {
                ok = false;
                break;
            }
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips one byte only, so a valid character right after a broken one is still read.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace engine::gl
