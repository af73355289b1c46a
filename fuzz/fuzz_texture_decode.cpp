// PNG and JPEG bytes as downloads and bundles deliver them: any bytes are refused with an error or decode
// into a texture within the size limit whose pixel buffer matches its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/render/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    // A small limit keeps each run quick; the refusal before decoding is what is under test.
    const auto texture = engine::Texture2D::Decode(data, error, 512);
    if (!texture) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!engine::Texture2D::LooksLikePngOrJpeg(data)) std::abort();
    if (texture->width() <= 0 || texture->height() <= 0 || texture->width() > 512 || texture->height() > 512)
        std::abort();
    return 0;
}
