#pragma once
// A shader and its values: typed properties by name, keywords, render queue, per-pass switches and
// override tags. Content materials are owned by the content catalogue and shared by every renderer that
// draws with them; `Renderer::material()` gives a renderer its own copy (see Clone).
//
// Content format (asset kind "material"), every member optional:
//   {"name": "Mat_Body", "shader": "Companion/Lit", "renderQueue": 2000,
//    "floats": {"_Smoothness": 0.5}, "ints": {"_Surface": 0},
//    "colors": {"_BaseColor": [1, 1, 1, 1]}  (3 numbers: alpha 1), "vectors": {"_Tiling": [1, 1, 0, 0]},
//    "textures": {"_BaseMap": "asset key"}, "keywords": ["_EMISSION"],
//    "tags": {"RenderType": "Opaque"}, "disabledPasses": ["DepthOnly"]}
// Textures are stored by key and resolved later (ResolveTextures). Without "name" the material is named
// after its asset key; without "shader" it uses kDefaultShader.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Math.h"
#include "engine/render/MaterialPropertySet.h"

namespace engine {

class Shader;
class Texture2D;

// How emission feeds global illumination.
enum class MaterialGlobalIlluminationFlags {
    None = 0,
    RealtimeEmissive = 1,
    BakedEmissive = 2,
    EmissiveIsBlack = 4
};

class Material final : public Asset {
public:
    static constexpr std::string_view kAssetType = "material";
    static constexpr std::string_view kDefaultShader = "Companion/Lit";
    static constexpr int kGeometryQueue = 2000;

    explicit Material(Shader* shader);
    Material(std::string name, Shader* shader);

    std::string_view assetType() const override { return kAssetType; }

    // A new, independent material with everything this one has (the usual engine's copy constructor).
    std::unique_ptr<Material> Clone() const;

    // Parses the content format above. Null with `error` set on malformed input.
    static std::unique_ptr<Material> Parse(std::string_view json, std::string_view fallbackName,
                                           std::string& error);

    Shader* shader() const { return shader_; }
    void setShader(Shader* shader) { shader_ = shader; }
    int renderQueue() const { return renderQueue_; }
    void setRenderQueue(int queue) { renderQueue_ = queue; }
    MaterialGlobalIlluminationFlags globalIlluminationFlags() const { return giFlags_; }
    void setGlobalIlluminationFlags(MaterialGlobalIlluminationFlags flags) { giFlags_ = flags; }

    // Properties.
    bool HasProperty(std::string_view name) const { return properties_.Has(name); }
    float GetFloat(std::string_view name) const { return properties_.GetFloat(name); }
    void SetFloat(std::string_view name, float value) { properties_.SetFloat(name, value); }
    int GetInt(std::string_view name) const { return properties_.GetInt(name); }
    void SetInt(std::string_view name, int value) { properties_.SetInt(name, value); }
    Color GetColor(std::string_view name) const { return properties_.GetColor(name); }
    void SetColor(std::string_view name, const Color& value) { properties_.SetColor(name, value); }
    Vector4 GetVector(std::string_view name) const { return properties_.GetVector(name); }
    void SetVector(std::string_view name, const Vector4& value) { properties_.SetVector(name, value); }
    Texture2D* GetTexture(std::string_view name) const { return properties_.GetTexture(name); }
    void SetTexture(std::string_view name, Texture2D* texture) { properties_.SetTexture(name, texture); }
    const MaterialPropertySet& properties() const { return properties_; }
    // Names of the properties of one type, in order.
    std::vector<std::string> GetPropertyNames(MaterialPropertyType type) const;
    // Copies the value of every property that both materials have with the same name and type; properties
    // only this material has keep their values, properties only `source` has are not added.
    void CopyMatchingPropertiesFrom(const Material& source) {
        properties_.CopyMatchingFrom(source.properties_);
    }

    // The main colour: "_Color" when the material has it, otherwise "_BaseColor". Setting it on a material
    // with neither creates "_Color".
    Color color() const;
    void setColor(const Color& value);
    // The main texture: "_MainTex" when the material has it, otherwise "_BaseMap" (same rule as colour).
    Texture2D* mainTexture() const;
    void setMainTexture(Texture2D* texture);

    // Texture properties loaded by key: the keys still waiting for a texture, and their resolution.
    std::vector<std::string> UnresolvedTextureKeys() const;
    // Looks each waiting key up; keys the function answers with null stay waiting.
    void ResolveTextures(const std::function<Texture2D*(const std::string& key)>& find);

    // Keywords, in the order they were enabled.
    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& shaderKeywords() const { return keywords_; }
    void setShaderKeywords(std::vector<std::string> keywords);

    // Passes by light-mode name ("DepthOnly", "ShadowCaster"), compared without regard to case; enabled
    // unless switched off.
    void SetShaderPassEnabled(std::string_view passName, bool enabled);
    bool GetShaderPassEnabled(std::string_view passName) const;

    // Override tags ("RenderType" ...). An empty value removes the override.
    void SetOverrideTag(std::string_view tag, std::string_view value);
    // The override, else `defaultValue` (shaders declare no tags of their own here).
    std::string GetTag(std::string_view tag, bool searchFallbacks = false,
                       std::string_view defaultValue = {}) const;

private:
    Shader* shader_ = nullptr;
    int renderQueue_ = kGeometryQueue;
    MaterialGlobalIlluminationFlags giFlags_ = MaterialGlobalIlluminationFlags::EmissiveIsBlack;
    MaterialPropertySet properties_;
    std::vector<std::string> keywords_;
    std::vector<std::string> disabledPasses_;  // upper case
    std::vector<std::pair<std::string, std::string>> tags_;
};

}  // namespace engine
