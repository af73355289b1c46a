#pragma once
// A CPU-side RGBA image with 8 bits per channel: the engine's texture. Row 0 is the bottom row, as in the
// usual engine. `isSRGB` says how the bytes are encoded (colour pictures are sRGB, data maps are linear).
// Owned by whoever made it (the content catalogue for catalogue textures); others hold Ref<Texture2D>.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Math.h"

namespace engine {

class Texture2D final : public Asset {
public:
    static constexpr std::string_view kAssetType = "texture";
    // Largest width or height Decode accepts unless told otherwise.
    static constexpr int kMaxDecodeDimension = 4096;

    // A black, transparent texture; sizes below 1 become 1.
    Texture2D(int width, int height, bool isSRGB = true);

    std::string_view assetType() const override { return kAssetType; }

    int width() const { return width_; }
    int height() const { return height_; }
    bool isSRGB() const { return isSRGB_; }

    // width × height × 4 bytes, rows bottom-up.
    const std::vector<std::uint8_t>& pixelData() const { return pixels_; }
    // Writable pixels; taking them counts as a change (see revision).
    std::vector<std::uint8_t>& pixelData() {
        ++revision_;
        return pixels_;
    }
    // Changes whenever the pixels may have changed, so a drawing back end knows when to upload again.
    std::uint64_t revision() const { return revision_; }
    // Coordinates outside the texture read transparent black and write nothing.
    Color32 GetPixel32(int x, int y) const;
    void SetPixel32(int x, int y, Color32 colour);
    // New dimensions (below 1 become 1) with every pixel transparent black; the object stays the same, so
    // whoever shows it keeps showing it (live camera pictures).
    void Reinitialize(int width, int height);

    // A new sRGB texture with the same picture, the way a blit into an sRGB render target and a read-back
    // gives it: sRGB sources keep their bytes, linear ones have their colour channels gamma-encoded.
    // The source is unchanged.
    std::unique_ptr<Texture2D> CopyAsSRGB() const;

    // Decodes PNG or JPEG bytes (recognised by their magic bytes) into an sRGB texture. The header is read
    // first and images wider or taller than maxDimension are refused before any pixel is decoded.
    // Null with `error` set otherwise.
    static std::unique_ptr<Texture2D> Decode(std::string_view bytes, std::string& error,
                                             int maxDimension = kMaxDecodeDimension);
    // True when the bytes start like a PNG or a JPEG file.
    static bool LooksLikePngOrJpeg(std::string_view bytes);

private:
    int width_;
    int height_;
    bool isSRGB_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t revision_ = 0;
};

}  // namespace engine
