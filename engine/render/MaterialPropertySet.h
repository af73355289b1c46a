#pragma once
// Named, typed shader values: what a material holds and what a renderer's property overrides hold.
// One entry per name, in the order names were first set. Float and Int share one numeric slot and Color
// and Vector one four-float slot, as in the usual engine: a setter of the other kind of the same slot
// keeps the property's declared type and converts the value; a setter of another slot replaces the
// property. Getters of a missing or incompatible property return zero (null for textures).
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Texture2D;

enum class MaterialPropertyType { Float, Int, Color, Vector, Texture };

struct MaterialProperty {
    std::string name;
    MaterialPropertyType type = MaterialPropertyType::Float;
    float number = 0;        // Float and Int
    Vector4 vector{};        // Color (r, g, b, a) and Vector
    Ref<Texture2D> texture;  // Texture
    std::string textureKey;  // Texture: the asset key it was loaded with, until resolved
};

class MaterialPropertySet {
public:
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    const MaterialProperty* Find(std::string_view name) const;
    const std::vector<MaterialProperty>& all() const { return properties_; }
    bool empty() const { return properties_.empty(); }
    void Clear() { properties_.clear(); }

    float GetFloat(std::string_view name) const;
    int GetInt(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    Vector4 GetVector(std::string_view name) const;
    Texture2D* GetTexture(std::string_view name) const;
    // The key of a texture property set from content ("" when set from code or missing).
    std::string GetTextureKey(std::string_view name) const;

    void SetFloat(std::string_view name, float value);
    void SetInt(std::string_view name, int value);
    void SetColor(std::string_view name, const Color& value);
    void SetVector(std::string_view name, const Vector4& value);
    void SetTexture(std::string_view name, Texture2D* texture);
    // A texture property known by asset key; the texture may follow later (null until resolved).
    void SetTextureKey(std::string_view name, std::string key, Texture2D* texture = nullptr);

    // Sets the value of every property of `source` whose name and type this set also has.
    void CopyMatchingFrom(const MaterialPropertySet& source);

private:
    MaterialProperty* FindMutable(std::string_view name);
    MaterialProperty& Slot(std::string_view name, MaterialPropertyType type);

    std::vector<MaterialProperty> properties_;
};

}  // namespace engine
