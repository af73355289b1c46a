/*
 * Tests Texture2D decoding, its sRGB conversion and the loader that names a texture after its key.
 * Most input is made in memory: Picture supplies the pixels, Png and Jpeg encode them with stb,
 * and PngHeader writes a bare header for sizes that would be costly to encode. The malformed JPEGs
 * are read from the fuzz corpus in the source tree. Refusals are checked by their error text as
 * well as by the null result, so an input refused for the wrong reason fails the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/AssetLoaders.h"
#include "engine/render/Texture2D.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {
namespace {

// Write callback for stb, which may hand over its output in several pieces, so each piece is added
// to the string behind context. The explicit size keeps zero bytes inside the data.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A w × h RGBA picture, top row first: red at the top-left corner, the rest opaque blue.
std::vector<unsigned char> Picture(int w, int h) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        rgba[i * 4 + 0] = 0;
        rgba[i * 4 + 1] = 0;
        rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = 255;
    }
    // Pixel 0 was filled as opaque blue; swapping its red and blue makes it 255, 0, 0, 255. One
    // odd corner is enough to reveal a flipped image.
    rgba[0] = 255;
    rgba[2] = 0;
    return rgba;
}

// A file that can't be opened gives an empty string and no error, so callers must check for that.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Png(int w, int h) {
    std::string out;
    auto rgba = Picture(w, h);
    stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// JPEG stores no alpha, so the alpha of Picture is lost here and the decoder has to supply 255.
std::string Jpeg(int w, int h) {
    std::string out;
    auto rgba = Picture(w, h);
    stbi_write_jpg_to_func(Append, &out, w, h, 4, rgba.data(), 95);
    return out;
}

// A PNG signature and header chunk only, claiming the given size (no pixel data follows).
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    // PNG numbers are big-endian, so the highest byte goes first: 5000 is 0x1388 and is written as
    // 00 00 13 88.
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    // The length counts only the chunk's data: two 4-byte sizes and the five bytes after them.
    be32(13);
    out += "IHDR";
    be32(width);
    be32(height);
    // The length has to be given because the literal contains zero bytes, and the string would
    // otherwise end at the first one.
    out += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    be32(0);                                        // CRC (not checked by the reader)
    return out;
}

TEST(Texture2D, DecodesPngAndJpegIntoBottomUpSrgbPixels) {
    struct Case {
        const char* label;
        std::string bytes;
        int width, height;
        int tolerance;  // JPEG is lossy
    };
    const Case cases[] = {{"png", Png(3, 2), 3, 2, 0}, {"jpeg", Jpeg(16, 8), 16, 8, 40}};
    for (const Case& c : cases) {
        std::string error;
        auto texture = Texture2D::Decode(c.bytes, error);
        ASSERT_NE(texture, nullptr) << c.label << ": " << error;
        EXPECT_TRUE(error.empty());
        EXPECT_TRUE(texture->isSRGB());
        const int w = texture->width(), h = texture->height();
        EXPECT_EQ(w, c.width) << c.label;
        EXPECT_EQ(h, c.height) << c.label;
        EXPECT_EQ(texture->pixelData().size(), static_cast<size_t>(w * h * 4));
        // Row 0 is the bottom row. This corner is diagonally opposite the red pixel, so it should
        // be blue in both formats.
        const Color32 bottomRight = texture->GetPixel32(w - 1, 0);
        EXPECT_NEAR(bottomRight.r, 0, c.tolerance) << c.label;
        EXPECT_NEAR(bottomRight.b, 255, c.tolerance) << c.label;
        EXPECT_EQ(bottomRight.a, 255) << c.label;
    }
    // The file's top row becomes the last row.
    std::string error;
    auto png = Texture2D::Decode(Png(3, 2), error);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->width(), 3);
    EXPECT_EQ(png->height(), 2);
    EXPECT_EQ(png->GetPixel32(0, 1), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(png->GetPixel32(0, 0), (Color32{0, 0, 255, 255}));
}

TEST(Texture2D, DecodeRefusesWhatIsNotASmallEnoughPngOrJpeg) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* fragment;
    };
    const std::string png = Png(2, 2);
    // The first 33 bytes of a PNG are the signature (8) and the complete header chunk (4 + 4 + 13
    // + 4). Cutting there keeps the header valid, so the chunk added after it is what gets
    // refused. The first of these claims 0x7ffffff0 bytes, about two billion, and only eight
    // follow.
    const Case cases[] = {
        {"empty", "", "Not a PNG or JPEG"},
        {"text", "<html>404</html>", "Not a PNG or JPEG"},
        {"gif", "GIF89a\x01\x00\x01\x00", "Not a PNG or JPEG"},
        {"wide", PngHeader(5000, 10), "5000x10 exceeds the limit of 4096x4096"},
        {"tall", PngHeader(10, 4097), "10x4097 exceeds"},
        {"signature only", png.substr(0, 8), "header could not be read"},
        {"truncated", png.substr(0, png.size() / 2), "could not be decoded"},
        // Found by fuzzing: an IDAT chunk that claims far more bytes than follow made stb allocate them all.
        {"chunk longer than the data",
         png.substr(0, 33) + std::string("\x7f\xff\xff\xf0IDAT", 8) + "data+crc",
         "a chunk is longer than the data"},
        {"chunk header at the very end", png.substr(0, 33) + std::string("\x44\x52\x00\x00IDAT", 8) + "x",
         "a chunk is longer than the data"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Texture2D::Decode(c.bytes, error), nullptr) << c.label;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.label << ": " << error;
    }
    std::string error;
    // Both sides of the 5 by 5 picture are over a limit of 4, though far below the default of
    // 4096.
    EXPECT_EQ(Texture2D::Decode(Png(5, 5), error, 4), nullptr);  // the caller's own limit
    // 4096 itself passes the size check and fails only for want of pixel data.
    EXPECT_EQ(Texture2D::Decode(PngHeader(4096, 1), error), nullptr);
    EXPECT_NE(error.find("could not be decoded"), std::string::npos) << error;
}

// Inputs fuzzing found to make Debian's stb_image read or write out of bounds (Huffman tables over 256
// symbols, a code whose symbol index leaves the table): JPEGs now go to libjpeg-turbo, which refuses them.
TEST(Texture2D, MalformedJpegsThatBrokeTheOldDecoderAreRefused) {
    const std::string folder = COMPANION_SOURCE_DIR "/fuzz/corpus/fuzz_texture_decode/";
    const std::pair<const char*, const char*> cases[] = {
        {"crash-a0ad0b1ace3fccc4d41d6bf101cafc29c8529da4",
         "Image header could not be read: Bogus Huffman table"},
        {"crash-29e759947ffdf94578b5f29c609a6e07f6791740",
         "Image header could not be read: Bogus Huffman table"},
        {"crash-6ae928adeb0b2580c4cf9be6cf0de1f06b9b9ec5", "Image could not be decoded: Quantization table"},
    };
    for (const auto& [name, expected] : cases) {
        const std::string bytes = ReadBytes(folder + name);
        // An empty string would be refused as well, so a missing corpus file has to be caught
        // before decoding.
        ASSERT_FALSE(bytes.empty()) << name;
        std::string error;
        EXPECT_EQ(Texture2D::Decode(bytes, error), nullptr) << name;
        // rfind with position 0 only matches at the very start, which makes this a prefix check.
        // The rest of the decoder's message may vary.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << name << ": " << error;
    }
}

TEST(Texture2D, CopyAsSrgbKeepsSrgbBytesAndEncodesLinearOnes) {
    Texture2D linear(2, 1, false);
    linear.setName("Face");
    // Alpha is not a colour and must come through as 77. The values 0 and 255 are the same in both
    // encodings, so 128 is the one that shows the conversion.
    linear.SetPixel32(0, 0, {128, 0, 255, 77});
    linear.SetPixel32(1, 0, {255, 255, 255, 255});
    auto encoded = linear.CopyAsSRGB();
    EXPECT_TRUE(encoded->isSRGB());
    EXPECT_EQ(encoded->name(), "Face");
    EXPECT_EQ(encoded->GetPixel32(0, 0), (Color32{188, 0, 255, 77}));  // 0.502 linear is 0.737 in sRGB
    EXPECT_EQ(encoded->GetPixel32(1, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(linear.GetPixel32(0, 0), (Color32{128, 0, 255, 77}));  // the source is untouched
    EXPECT_FALSE(linear.isSRGB());

    Texture2D srgb(1, 1, true);
    srgb.SetPixel32(0, 0, {128, 64, 32, 16});
    auto same = srgb.CopyAsSRGB();
    EXPECT_EQ(same->GetPixel32(0, 0), (Color32{128, 64, 32, 16}));
    // Even when no byte needs converting, the caller gets a separate texture.
    EXPECT_NE(same.get(), &srgb);
}

TEST(Texture2D, TextureLoaderNamesTheTextureAfterItsKey) {
    std::string error;
    // The name is the last part of the key, without its folders and extension.
    auto asset = LoadTextureAsset(Png(2, 2), "ui/background/lobby/gradient_lightblue.png", error);
    ASSERT_NE(asset, nullptr) << error;
    EXPECT_EQ(asset->assetType(), "texture");
    EXPECT_EQ(asset->name(), "gradient_lightblue");
    EXPECT_EQ(LoadTextureAsset("not an image", "bad.png", error), nullptr);
    EXPECT_NE(error.find("Not a PNG or JPEG"), std::string::npos);
}

}  // namespace
}  // namespace engine
