#pragma once
// A read-back picture: RGBA, 8 bits per channel, rows top-down (as PNG stores them).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct RenderImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4

    // Bytes of the pixel at column x, row y (0 = top).
    const std::uint8_t* At(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }

    // Writes a PNG file (through a temporary file renamed into place). False with `error` set otherwise.
    bool WritePng(const std::string& path, std::string& error) const;
    // Reads a PNG file; nullopt with `error` set otherwise.
    static std::optional<RenderImage> ReadPng(const std::string& path, std::string& error);
};

}  // namespace engine
