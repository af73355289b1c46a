#pragma once
// Test content for the face: a face material and named textures, owned here and served to scene data by
// key, plus readers for what the face material shows.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/data/SceneData.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace expression_test {

class FaceAssets : public engine::AssetSource {
public:
    FaceAssets() {
        auto owned =
            std::make_unique<engine::Material>("Mat_BEXO_Face", engine::Shader::Find("Companion/Lit"));
        material = owned.get();
        assets_.push_back(std::move(owned));
    }

    engine::Texture2D* Texture(const std::string& name) {
        auto texture = std::make_unique<engine::Texture2D>(4, 4);
        texture->setName(name);
        engine::Texture2D* raw = texture.get();
        assets_.push_back(std::move(texture));
        return raw;
    }
    // `count` textures named "<prefix>_0", "<prefix>_1" ...
    std::vector<engine::Ref<engine::Texture2D>> FlipBook(const std::string& prefix, int count) {
        std::vector<engine::Ref<engine::Texture2D>> out;
        for (int i = 0; i < count; ++i) out.emplace_back(Texture(prefix + "_" + std::to_string(i)));
        return out;
    }
    // Loads a file's animator controller and keeps it; null on failure (`error` says why).
    engine::AnimatorController* Controller(const std::string& path, const std::string& key,
                                           std::string& error);

    engine::Object* FindAsset(std::string_view assetType, std::string_view key) const override {
        for (const auto& a : assets_) {
            if (a->assetType() == assetType && a->name() == key) return a.get();
        }
        return nullptr;
    }

    // The texture the face shows ("" for none) and its emission colour.
    std::string Face() const {
        engine::Texture2D* t = material->GetTexture("_EmissionMap");
        return t ? t->name() : std::string();
    }
    engine::Color Emission() const { return material->GetColor("_EmissionColor"); }

    engine::Material* material = nullptr;

private:
    std::vector<std::unique_ptr<engine::Asset>> assets_;
};

}  // namespace expression_test
