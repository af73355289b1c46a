/*
 * Copies part of the drawn screen into a texture and encodes textures as PNG bytes. ReadScreen
 * hands over to a set source, or else captures a whole frame from the world's SceneRenderer and
 * cuts out the wanted rectangle. Both functions turn rows over, as textures count from the bottom
 * and pictures from the top.
 */
#include "engine/render/ScreenCapture.h"

// Static, so another translation unit of the engine may carry its own copy without clashing.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstring>

#include "engine/core/World.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

bool ScreenCapture::ReadScreen(int x, int y, Texture2D& into, std::string& error) {
    if (source_) return source_->ReadScreen(x, y, into, error);
    SceneRenderer& renderer = world_.Service<SceneRenderer>();
    if (!renderer.Available()) {
        error = "no renderer is drawing the screen (rendering is off)";
        return false;
    }
    // The default request draws at the screen's size, so x and y are screen pixels. The texture is
    // not written before this succeeds.
    const std::optional<RenderImage> image = renderer.Capture({}, &error);
    if (!image) return false;
    // The picture is top-down; the texture's row 0 is its bottom row.
    for (int row = 0; row < into.height(); ++row) {
        // y counts up from the bottom: in a 720-row picture with y = 10, texture row 0 reads
        // picture row 709.
        const int from = image->height - 1 - (y + row);
        // Parts of the rectangle outside the picture are skipped, leaving those texture pixels as
        // they were.
        if (from < 0 || from >= image->height) continue;
        for (int column = 0; column < into.width(); ++column) {
            const int source = x + column;
            if (source < 0 || source >= image->width) continue;
            const std::uint8_t* p = image->At(source, from);
            into.SetPixel32(column, row, Color32{p[0], p[1], p[2], p[3]});
        }
    }
    return true;
}

std::string EncodeToPNG(const Texture2D& texture) {
    const int width = texture.width();
    const int height = texture.height();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::vector<std::uint8_t>& pixels = texture.pixelData();
    // The encoder expects the top row first, so it gets a flipped copy; with height 2, row 0 is
    // taken from texture row 1.
    std::vector<std::uint8_t> topDown(pixels.size());
    for (int row = 0; row < height; ++row) {
        std::memcpy(topDown.data() + static_cast<std::size_t>(row) * stride,
                    pixels.data() + static_cast<std::size_t>(height - 1 - row) * stride, stride);
    }
    std::string out;
    // The encoder hands its output to this callback, which appends to the string passed as
    // context.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    // A failed encoding gives an empty string, so callers can tell it by that.
    if (!stbi_write_png_to_func(append, &out, width, height, 4, topDown.data(), static_cast<int>(stride)))
        return {};
    return out;
}

}  // namespace engine
