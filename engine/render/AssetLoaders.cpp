/*
 * Turns asset bytes into materials, textures and meshes by handing them to each type's own parser,
 * then names textures and meshes from the key. A failed parse comes back as null.
 */
#include "engine/render/AssetLoaders.h"

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"

namespace engine {

std::unique_ptr<Asset> LoadMaterialAsset(std::string_view bytes, const std::string& key, std::string& error) {
    return Material::Parse(bytes, key, error);
}

std::unique_ptr<Asset> LoadTextureAsset(std::string_view bytes, const std::string& key, std::string& error) {
    auto texture = Texture2D::Decode(bytes, error);
    if (!texture) return nullptr;
    std::string_view name = key;
    // The folders go first, so a dot in a folder name is not taken for an extension: "ui.v2/bg"
    // gives "bg".
    if (const size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // A leading dot is part of the name, so ".png" stays whole.
    if (const size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    texture->setName(std::string(name));
    return texture;
}

std::unique_ptr<Asset> LoadMeshAsset(std::string_view bytes, const std::string& key, std::string& error) {
    auto mesh = Mesh::ParseGltf(bytes, error);
    if (mesh) mesh->setName(key);
    return mesh;
}

}  // namespace engine
