/*
 * Holds RGBA pixels on the CPU and turns PNG or JPEG bytes into them. Decode picks the path by the
 * leading bytes: JPEG goes through DecodeJpeg and Decompress, which leaves libjpeg errors by a
 * long jump, while PNG has its chunk lengths checked and is then decoded by stb. Both paths
 * compare the header's size with the limit before pixels are decoded, and both flip the rows to
 * the bottom-up order that the pixel accessors index.
 */
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstring>

// PNG through stb_image, compiled here only. JPEG through libjpeg-turbo: Debian's stb reads and writes
// past its Huffman tables on malformed JPEGs (found by fuzzing), which libjpeg-turbo refuses cleanly.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <jpeglib.h>
#include <stb/stb_image.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

namespace engine {

namespace {
constexpr unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kJpegMagic[] = {0xFF, 0xD8, 0xFF};

// The length test comes first, so input shorter than the magic is a mismatch and is not read past
// its end.
bool StartsWith(std::string_view bytes, const unsigned char* magic, size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

std::string SizeRefused(long width, long height, int maxDimension) {
    return "Image size " + std::to_string(width) + "x" + std::to_string(height) + " exceeds the limit of " +
           std::to_string(maxDimension) + "x" + std::to_string(maxDimension);
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to Decompress.
struct JpegErrors {
    // Must stay the first member: OnJpegError gets a pointer to this base and casts it to the
    // whole JpegErrors.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats the message before jumping, while the libjpeg object that holds its parameters is still
// alive.
void OnJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr) {}

// stb_image grows its buffer to each chunk's declared length before reading it, so a few bytes claiming a
// 2 GB chunk cost a 2 GB allocation; a chunk must fit in the bytes there are.
bool PngChunksFit(std::string_view bytes) {
    // The walk starts behind the 8-byte signature, at the first chunk's length field.
    std::size_t at = sizeof kPngMagic;
    // A chunk's length and type come first; stb allocates for the length as soon as it has read those.
    while (at + 8 <= bytes.size()) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
        };
        // Lengths are big-endian: 00 00 01 02 is 258. The bytes are widened to unsigned 32 bits
        // first, so the shift by 24 cannot reach a sign bit.
        const std::uint64_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        // The loop condition guarantees at + 8 <= size, so the subtraction cannot wrap. With 30
        // bytes and `at` at 8, a length of 14 passes and 15 is refused.
        if (length > bytes.size() - at - 8) return false;
        if (bytes.substr(at + 4, 4) == "IEND") return true;
        // Four bytes each for length, type and checksum, plus the payload: a 13-byte chunk at 8
        // puts the next one at 33.
        at += 12 + static_cast<std::size_t>(length);
    }
    return true;  // cut short: stb reports that itself
}

// HeaderUnreadable and Failed come with libjpeg's message, TooLarge with the width and height; a
// zero dimension also counts as TooLarge.
enum class JpegOutcome { Decoded, HeaderUnreadable, TooLarge, Failed };

// Only plain C objects live in this frame, so the jump out of libjpeg skips no destructor; the texture
// is made by the caller's `grow`, before any row is written.
JpegOutcome Decompress(const unsigned char* data, unsigned long size, int maxDimension,
                       std::uint8_t* (*grow)(void*, int, int), void* target, int& width, int& height,
                       char (&message)[JMSG_LENGTH_MAX]) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.output_message = IgnoreJpegMessage;
    errors.message[0] = '\0';
    // Volatile because it changes between setjmp and longjmp; an ordinary local would have an
    // indeterminate value after the jump.
    volatile bool headerRead = false;
    // Set before the first libjpeg call that can fail, since OnJpegError jumps here from any of
    // them. The message is copied out because `errors` ends with this frame.
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, sizeof message);
        jpeg_destroy_decompress(&info);
        return headerRead ? JpegOutcome::Failed : JpegOutcome::HeaderUnreadable;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    headerRead = true;
    width = static_cast<int>(info.image_width);
    height = static_cast<int>(info.image_height);
    if (info.image_width == 0 || info.image_height == 0 ||
        info.image_width > static_cast<JDIMENSION>(maxDimension) ||
        info.image_height > static_cast<JDIMENSION>(maxDimension)) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::TooLarge;
    }
    // A libjpeg-turbo output format: four bytes per pixel with opaque alpha, so rows can be
    // written straight into the texture.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    std::uint8_t* pixels =
        grow(target, static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        // Rows arrive top-down; textures keep them bottom-up.
        JSAMPROW row =
            pixels + static_cast<std::size_t>(info.output_height - 1 - info.output_scanline) * rowBytes;
        // Each call advances output_scanline, which moves the target row down and ends the loop.
        // In a picture 3 rows high, scanline 0 lands in row 2.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JpegOutcome::Decoded;
}

// Owns the texture outside Decompress, so a jump out of libjpeg leaves it intact and a failure
// after allocation frees it on the normal return path.
std::unique_ptr<Texture2D> DecodeJpeg(std::string_view bytes, std::string& error, int maxDimension) {
    std::unique_ptr<Texture2D> texture;
    // Captures nothing, so it converts to the plain function pointer Decompress takes; the
    // texture's owner travels through `target` instead.
    const auto grow = [](void* target, int w, int h) {
        auto& made = *static_cast<std::unique_ptr<Texture2D>*>(target);
        made = std::make_unique<Texture2D>(w, h, true);
        return made->pixelData().data();
    };
    int width = 0, height = 0;
    char message[JMSG_LENGTH_MAX] = {};
    switch (Decompress(reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<unsigned long>(bytes.size()), maxDimension, grow, &texture, width, height,
                       message)) {
        case JpegOutcome::Decoded:
            return texture;
        case JpegOutcome::HeaderUnreadable:
            error = std::string("Image header could not be read: ") + message;
            return nullptr;
        case JpegOutcome::TooLarge:
            error = SizeRefused(width, height, maxDimension);
            return nullptr;
        case JpegOutcome::Failed:
            error = std::string("Image could not be decoded: ") + message;
            return nullptr;
    }
    return nullptr;
}
}  // namespace

// The pixel count uses the clamped members, so width_ and height_ must stay declared before
// pixels_. Widening to size_t before multiplying keeps large sizes from overflowing int.
Texture2D::Texture2D(int width, int height, bool isSRGB)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      isSRGB_(isSRGB),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

void Texture2D::Reinitialize(int width, int height) {
    width_ = width < 1 ? 1 : width;
    height_ = height < 1 ? 1 : height;
    // assign overwrites the elements it keeps as well, so nothing of the old picture survives even
    // when the size is unchanged.
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    // Four bytes per pixel, row by row: in a texture 4 wide, pixel (1, 2) starts at (2 * 4 + 1) *
    // 4 = 36.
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
        // Rounds before the cast, which alone would truncate 254.9 to 254.
        encode[v] = static_cast<std::uint8_t>(
            Mathf::Round(Mathf::Clamp01(Mathf::LinearToGammaSpace(linear)) * 255.0f));
    }
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        copy->pixels_[i] = encode[pixels_[i]];
        copy->pixels_[i + 1] = encode[pixels_[i + 1]];
        copy->pixels_[i + 2] = encode[pixels_[i + 2]];
        // Alpha is coverage rather than colour, so it skips the curve.
        copy->pixels_[i + 3] = pixels_[i + 3];
    }
    return copy;
}

bool Texture2D::LooksLikePngOrJpeg(std::string_view bytes) {
    return StartsWith(bytes, kPngMagic, sizeof kPngMagic) || StartsWith(bytes, kJpegMagic, sizeof kJpegMagic);
}

std::unique_ptr<Texture2D> Texture2D::Decode(std::string_view bytes, std::string& error, int maxDimension) {
    if (!LooksLikePngOrJpeg(bytes)) {
        error = "Not a PNG or JPEG image";
        return nullptr;
    }
    // stb takes the length as an int, so a larger size would be changed by the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        error = "Image data too large";
        return nullptr;
    }
    if (StartsWith(bytes, kJpegMagic, sizeof kJpegMagic)) return DecodeJpeg(bytes, error, maxDimension);
    if (!PngChunksFit(bytes)) {
        error = "Image could not be decoded: a chunk is longer than the data";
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
        error = SizeRefused(width, height, maxDimension);
        return nullptr;
    }
    int decodedWidth = 0, decodedHeight = 0;
    // The final 4 asks for RGBA whatever the file holds; `channels` still receives the file's own
    // count.
    stbi_uc* decoded = stbi_load_from_memory(data, length, &decodedWidth, &decodedHeight, &channels, 4);
    if (!decoded) {
        error = std::string("Image could not be decoded: ") + stbi_failure_reason();
        return nullptr;
    }
    auto texture = std::make_unique<Texture2D>(decodedWidth, decodedHeight, true);
    // stb gives rows top-down; textures keep them bottom-up.
    const size_t rowBytes = static_cast<size_t>(decodedWidth) * 4;
    for (int row = 0; row < decodedHeight; ++row) {
        // With 3 rows, decoded row 0 is copied to texture row 2.
        std::memcpy(texture->pixels_.data() + static_cast<size_t>(decodedHeight - 1 - row) * rowBytes,
                    decoded + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    stbi_image_free(decoded);
    return texture;
}

}  // namespace engine
