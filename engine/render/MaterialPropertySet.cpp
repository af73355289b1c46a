/*
 * Stores shader values in one vector, with lookups by linear search on the name. Setters go
 * through Slot, which finds, replaces or appends the entry, and then write the field that belongs
 * to its type. Getters go through Find and check the type before reading, so a name used for
 * another kind of value reads as zero, null or empty text.
 */
#include "engine/render/MaterialPropertySet.h"

#include "engine/render/Texture2D.h"

namespace engine {

namespace {
bool IsNumeric(MaterialPropertyType t) {
    return t == MaterialPropertyType::Float || t == MaterialPropertyType::Int;
}
bool IsFourFloat(MaterialPropertyType t) {
    return t == MaterialPropertyType::Color || t == MaterialPropertyType::Vector;
}
bool SameSlot(MaterialPropertyType a, MaterialPropertyType b) {
    return a == b || (IsNumeric(a) && IsNumeric(b)) || (IsFourFloat(a) && IsFourFloat(b));
}
}  // namespace

// The pointer refers into the vector, so adding or clearing properties can invalidate it.
const MaterialProperty* MaterialPropertySet::Find(std::string_view name) const {
    for (const auto& p : properties_) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

MaterialProperty* MaterialPropertySet::FindMutable(std::string_view name) {
    return const_cast<MaterialProperty*>(Find(name));
}

MaterialProperty& MaterialPropertySet::Slot(std::string_view name, MaterialPropertyType type) {
    if (MaterialProperty* p = FindMutable(name)) {
        // A change of slot resets the entry to defaults under the new type, so no old number,
        // vector or texture survives. It keeps its place in the order.
        if (!SameSlot(p->type, type)) *p = MaterialProperty{p->name, type};
        return *p;
    }
    properties_.push_back(MaterialProperty{std::string(name), type});
    // Valid only until the next property is added; the setters write through it at once.
    return properties_.back();
}

float MaterialPropertySet::GetFloat(std::string_view name) const {
    const MaterialProperty* p = Find(name);
    return p && IsNumeric(p->type) ? p->number : 0.0f;
}

int MaterialPropertySet::GetInt(std::string_view name) const {
    // Rounding happens on reading: after SetFloat(2.6) an Int property still holds 2.6 and GetInt
    // gives 3.
    return Mathf::RoundToInt(GetFloat(name));
}

Color MaterialPropertySet::GetColor(std::string_view name) const {
    const Vector4 v = GetVector(name);
    return {v.x, v.y, v.z, v.w};
}

Vector4 MaterialPropertySet::GetVector(std::string_view name) const {
    const MaterialProperty* p = Find(name);
    return p && IsFourFloat(p->type) ? p->vector : Vector4{};
}

Texture2D* MaterialPropertySet::GetTexture(std::string_view name) const {
    const MaterialProperty* p = Find(name);
    return p && p->type == MaterialPropertyType::Texture ? p->texture.get() : nullptr;
}

std::string MaterialPropertySet::GetTextureKey(std::string_view name) const {
    const MaterialProperty* p = Find(name);
    return p && p->type == MaterialPropertyType::Texture ? p->textureKey : std::string();
}

void MaterialPropertySet::SetFloat(std::string_view name, float value) {
    Slot(name, MaterialPropertyType::Float).number = value;
}

void MaterialPropertySet::SetInt(std::string_view name, int value) {
    // Stored as a float, so integers are exact only up to 16777216 in magnitude.
    Slot(name, MaterialPropertyType::Int).number = static_cast<float>(value);
}

void MaterialPropertySet::SetColor(std::string_view name, const Color& value) {
    Slot(name, MaterialPropertyType::Color).vector = {value.r, value.g, value.b, value.a};
}

void MaterialPropertySet::SetVector(std::string_view name, const Vector4& value) {
    Slot(name, MaterialPropertyType::Vector).vector = value;
}

void MaterialPropertySet::SetTexture(std::string_view name, Texture2D* texture) {
    MaterialProperty& p = Slot(name, MaterialPropertyType::Texture);
    p.texture = texture;
    // Without a key the property no longer counts as waiting, even when `texture` is null.
    p.textureKey.clear();
}

void MaterialPropertySet::SetTextureKey(std::string_view name, std::string key, Texture2D* texture) {
    MaterialProperty& p = Slot(name, MaterialPropertyType::Texture);
    p.texture = texture;
    p.textureKey = std::move(key);
}

void MaterialPropertySet::CopyMatchingFrom(const MaterialPropertySet& source) {
    if (&source == this) return;
    for (const auto& from : source.properties_) {
        MaterialProperty* to = FindMutable(from.name);
        // Needs the exact type, stricter than the setters: a Float in `source` does not update an
        // Int here.
        if (!to || to->type != from.type) continue;
        to->number = from.number;
        to->vector = from.vector;
        to->texture = from.texture;
        to->textureKey = from.textureKey;
    }
}

}  // namespace engine
