#include "engine/render/ScreenCapture.h"

// Static, so another translation unit of the engine may carry its own copy without clashing.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstring>

#include "engine/render/Texture2D.h"

namespace engine {

bool ScreenCapture::ReadScreen(int x, int y, Texture2D& into, std::string& error) {
    if (!source_) {
        error = "no renderer is drawing the screen (rendering is off)";
        return false;
    }
    return source_->ReadScreen(x, y, into, error);
}

std::string EncodeToPNG(const Texture2D& texture) {
    const int width = texture.width();
    const int height = texture.height();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::vector<std::uint8_t>& pixels = texture.pixelData();
    std::vector<std::uint8_t> topDown(pixels.size());
    for (int row = 0; row < height; ++row) {
        std::memcpy(topDown.data() + static_cast<std::size_t>(row) * stride,
                    pixels.data() + static_cast<std::size_t>(height - 1 - row) * stride, stride);
    }
    std::string out;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &out, width, height, 4, topDown.data(), static_cast<int>(stride)))
        return {};
    return out;
}

}  // namespace engine
