/*
 * Moves pictures between memory and PNG files. Writing encodes the pixels in memory and replaces
 * the target by a rename; reading decodes through Texture2D and turns its rows over, because a
 * texture starts at the bottom row and a picture at the top.
 */
#include "engine/render/RenderImage.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/render/Texture2D.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace engine {

namespace fs = std::filesystem;

bool RenderImage::WritePng(const std::string& path, std::string& error) const {
    // The buffer must match the size exactly, since the encoder reads width × height × 4 bytes
    // unchecked; a 2 × 2 picture needs 16.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height * 4) {
        error = "empty picture";
        return false;
    }
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(pixels.data(), width * 4, width, height, 4, &length);
    if (!png) {
        error = "PNG encoding failed";
        return false;
    }
    const fs::path target(path);
    const fs::path temp = target.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png), length);
        // Closing flushes the stream, so a late write error shows in the check below.
        out.close();
        // The encoder's buffer is ours to release; doing it before the check covers both outcomes.
        STBIW_FREE(png);
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    // The target is first touched here, so a failed encoding or write leaves an earlier file at
    // that path as it was.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = "cannot write " + target.string();
        return false;
    }
    return true;
}

std::optional<RenderImage> RenderImage::ReadPng(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto texture = Texture2D::Decode(bytes.str(), error, 8192);
    if (!texture) return std::nullopt;
    RenderImage image;
    image.width = texture->width();
    image.height = texture->height();
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    const size_t row = static_cast<size_t>(image.width) * 4;
    const auto& source = texture->pixelData();
    for (int y = 0; y < image.height; ++y) {
        // Rows are copied in reverse: with height 3, picture row 0 comes from texture row 2.
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * row), row,
                    image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row));
    }
    return image;
}

}  // namespace engine
