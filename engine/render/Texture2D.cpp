#include "engine/render/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The one place the engine compiles stb_image; only the two formats content and downloads use.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

namespace engine {

namespace {
constexpr unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kJpegMagic[] = {0xFF, 0xD8, 0xFF};

bool StartsWith(std::string_view bytes, const unsigned char* magic, size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}
}  // namespace

Texture2D::Texture2D(int width, int height, bool isSRGB)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      isSRGB_(isSRGB),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

void Texture2D::Reinitialize(int width, int height) {
    width_ = width < 1 ? 1 : width;
    height_ = height < 1 ? 1 : height;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
}

void Texture2D::SetPixel32(int x, int y, Color32 colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    ++revision_;
    pixels_[i] = colour.r;
    pixels_[i + 1] = colour.g;
    pixels_[i + 2] = colour.b;
    pixels_[i + 3] = colour.a;
}

std::unique_ptr<Texture2D> Texture2D::CopyAsSRGB() const {
    auto copy = std::make_unique<Texture2D>(width_, height_, true);
    copy->setName(name());
    if (isSRGB_) {
        copy->pixels_ = pixels_;
        return copy;
    }
    // A 256-entry table: the encode curve is the same for every pixel.
    std::uint8_t encode[256];
    for (int v = 0; v < 256; ++v) {
        const float linear = static_cast<float>(v) / 255.0f;
        encode[v] = static_cast<std::uint8_t>(
            Mathf::Round(Mathf::Clamp01(Mathf::LinearToGammaSpace(linear)) * 255.0f));
    }
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        copy->pixels_[i] = encode[pixels_[i]];
        copy->pixels_[i + 1] = encode[pixels_[i + 1]];
        copy->pixels_[i + 2] = encode[pixels_[i + 2]];
        copy->pixels_[i + 3] = pixels_[i + 3];
    }
    return copy;
}

namespace {

// stb_image trusts a JPEG's Huffman table counts and writes past its tables when they add up to more than
// 256 symbols; such a file is refused before stb sees it. Every DHT segment is read the way stb reads it
// (tables follow one another while the segment's length lasts, bytes past the end read as zero).
// Entropy-coded data never holds the marker: a 0xFF byte there is followed by 0x00 or a restart marker.
bool JpegHuffmanTablesFit(std::string_view bytes) {
    const auto byteAt = [&bytes](std::size_t i) -> long {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    for (std::size_t at = bytes.find("\xFF\xC4"); at != std::string_view::npos; at = bytes.find("\xFF\xC4", at + 2)) {
        long remaining = (byteAt(at + 2) << 8 | byteAt(at + 3)) - 2;
        std::size_t table = at + 4;
        while (remaining > 0 && table < bytes.size()) {
            long symbols = 0;
            for (std::size_t i = 1; i <= 16; ++i) symbols += byteAt(table + i);
            if (symbols > 256) return false;
            table += 17 + static_cast<std::size_t>(symbols);
            remaining -= 17 + symbols;
        }
    }
    return true;
}

}  // namespace

bool Texture2D::LooksLikePngOrJpeg(std::string_view bytes) {
    return StartsWith(bytes, kPngMagic, sizeof kPngMagic) || StartsWith(bytes, kJpegMagic, sizeof kJpegMagic);
}

std::unique_ptr<Texture2D> Texture2D::Decode(std::string_view bytes, std::string& error, int maxDimension) {
    if (!LooksLikePngOrJpeg(bytes)) {
        error = "Not a PNG or JPEG image";
        return nullptr;
    }
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        error = "Image data too large";
        return nullptr;
    }
    if (StartsWith(bytes, kJpegMagic, sizeof kJpegMagic) && !JpegHuffmanTablesFit(bytes)) {
        error = "Image could not be decoded: bad Huffman table";
        return nullptr;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        error = std::string("Image header could not be read: ") + stbi_failure_reason();
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension) {
        error = "Image size " + std::to_string(width) + "x" + std::to_string(height) +
                " exceeds the limit of " + std::to_string(maxDimension) + "x" + std::to_string(maxDimension);
        return nullptr;
    }
    int decodedWidth = 0, decodedHeight = 0;
    stbi_uc* decoded = stbi_load_from_memory(data, length, &decodedWidth, &decodedHeight, &channels, 4);
    if (!decoded) {
        error = std::string("Image could not be decoded: ") + stbi_failure_reason();
        return nullptr;
    }
    auto texture = std::make_unique<Texture2D>(decodedWidth, decodedHeight, true);
    // stb gives rows top-down; textures keep them bottom-up.
    const size_t rowBytes = static_cast<size_t>(decodedWidth) * 4;
    for (int row = 0; row < decodedHeight; ++row) {
        std::memcpy(texture->pixels_.data() + static_cast<size_t>(decodedHeight - 1 - row) * rowBytes,
                    decoded + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    stbi_image_free(decoded);
    return texture;
}

}  // namespace engine
