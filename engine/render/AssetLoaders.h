#pragma once
// Loaders of the render asset kinds, in the shape the content catalogue registers: bytes and the asset
// key in, a new asset out, or null with `error` set.
//   "material": the JSON format of Material.h; named by its "name", else by the key.
//   "texture":  PNG or JPEG bytes (at most Texture2D::kMaxDecodeDimension pixels a side); named after the
//               key's file name without its extension ("ui/bg/gradient.png" gives "gradient").
//   "mesh":     a glTF 2.0 document (Mesh.h); named by its key.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Asset.h"

namespace engine {

std::unique_ptr<Asset> LoadMaterialAsset(std::string_view bytes, const std::string& key, std::string& error);
std::unique_ptr<Asset> LoadTextureAsset(std::string_view bytes, const std::string& key, std::string& error);
std::unique_ptr<Asset> LoadMeshAsset(std::string_view bytes, const std::string& key, std::string& error);

}  // namespace engine
