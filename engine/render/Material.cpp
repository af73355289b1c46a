/*
 * Builds materials from JSON and keeps their values, keywords, pass switches and tags consistent
 * as they change. Parse fills a new material largely through the same setters that code uses, so
 * content and runtime edits obey the same rules, and a failure at any step drops the half-filled
 * material. Texture properties arrive as keys with no texture: UnresolvedTextureKeys lists what to
 * load, then ResolveTextures attaches what was found. Keywords, disabled passes and tags are small
 * vectors searched from the front, and their setters keep entries unique.
 */
#include "engine/render/Material.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "engine/data/Json.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

using Json = nlohmann::json;

// Reads {"name": value, ...} of one section; `read` returns false for a value of the wrong shape.
bool ReadSection(const Json& doc, const char* section, std::string& error,
                 const std::function<bool(const std::string&, const Json&)>& read, const char* expected) {
    auto it = doc.find(section);
    // A missing section and an explicit null both count as success, leaving the material's
    // defaults in place.
    if (it == doc.end() || it->is_null()) return true;
    if (!it->is_object()) {
        error = std::string("\"") + section + "\" must be an object";
        return false;
    }
    for (auto& [name, value] : it->items()) {
        // Stops at the first bad value. Entries read before it have already been applied, so the
        // caller must discard the target on false.
        if (!read(name, value)) {
            error = std::string("\"") + section + "\".\"" + name + "\" must be " + expected;
            return false;
        }
    }
    return true;
}

// Takes three or four numbers and fills a missing fourth with `defaultW`: [1, 0.5, 0] with a
// default of 1 gives (1, 0.5, 0, 1). `out` is written only once every element has passed.
bool ReadFour(const Json& value, Vector4& out, float defaultW) {
    if (!value.is_array() || value.size() < 3 || value.size() > 4) return false;
    float parts[4] = {0, 0, 0, defaultW};
    for (size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number()) return false;
        parts[i] = value[i].get<float>();
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// Appends to `out` as it goes, so after a failure the list may hold the items before the bad one.
// A missing or null member succeeds and adds nothing.
bool ReadTextList(const Json& doc, const char* member, std::vector<std::string>& out, std::string& error) {
    auto it = doc.find(member);
    if (it == doc.end() || it->is_null()) return true;
    bool ok = it->is_array();
    if (ok) {
        for (const auto& item : *it) {
            if (!item.is_string()) {
                ok = false;
                break;
            }
            out.push_back(item.get<std::string>());
        }
    }
    if (!ok) error = std::string("\"") + member + "\" must be an array of texts";
    return ok;
}

}  // namespace

Material::Material(Shader* shader) : shader_(shader) {}

Material::Material(std::string name, Shader* shader) : Asset(std::move(name)), shader_(shader) {}

// Copies member by member into a new object; a data member added to Material must be added here
// too, or clones silently fall back to its default. The shader pointer is shared with the
// original, while later edits to properties, keywords, passes or tags affect only one of the two.
std::unique_ptr<Material> Material::Clone() const {
    auto copy = std::make_unique<Material>(name(), shader_);
    copy->renderQueue_ = renderQueue_;
    copy->giFlags_ = giFlags_;
    copy->properties_ = properties_;
    copy->keywords_ = keywords_;
    copy->disabledPasses_ = disabledPasses_;
    copy->tags_ = tags_;
    return copy;
}

std::unique_ptr<Material> Material::Parse(std::string_view json, std::string_view fallbackName,
                                          std::string& error) {
    // The capped reader: a material is content from the catalogue, outside text like any other.
    data::JsonParseResult parsed = data::ParseJson(json);
    if (!parsed.ok()) {
        error = "Material is not valid JSON: " + parsed.error;
        return nullptr;
    }
    // Members in name order, as the properties have always been applied.
    const Json doc(*parsed.value);
    if (!doc.is_object()) {
        error = "Material must be a JSON object";
        return nullptr;
    }
    // Both texts start at their fallback, so a missing or null member simply leaves it. An empty
    // string is refused instead of being treated as missing.
    std::string name(fallbackName);
    std::string shaderName(kDefaultShader);
    for (auto [member, target] : {std::pair{"name", &name}, std::pair{"shader", &shaderName}}) {
        auto it = doc.find(member);
        if (it == doc.end() || it->is_null()) continue;
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            error = std::string("\"") + member + "\" must be a non-empty text";
            return nullptr;
        }
        *target = it->get<std::string>();
    }
    auto material = std::make_unique<Material>(name, Shader::Find(shaderName));

    if (auto it = doc.find("renderQueue"); it != doc.end() && !it->is_null()) {
        if (!it->is_number_integer()) {
            error = "\"renderQueue\" must be an integer";
            return nullptr;
        }
        material->renderQueue_ = it->get<int>();
    }
    // The sections are joined by &&, so reading ends at the first failure and `error` describes
    // that one. Their order also decides clashes: a name in both "floats" and "ints" stays a Float
    // but takes the integer's value, and one that is also in "textures" ends up as a texture.
    Material& m = *material;
    const bool ok = ReadSection(
                        doc, "floats", error,
                        [&](const std::string& n, const Json& v) {
                            if (!v.is_number()) return false;
                            m.SetFloat(n, v.get<float>());
                            return true;
                        },
                        "a number") &&
                    ReadSection(
                        doc, "ints", error,
                        [&](const std::string& n, const Json& v) {
                            if (!v.is_number_integer()) return false;
                            m.SetInt(n, v.get<int>());
                            return true;
                        },
                        "an integer") &&
                    ReadSection(
                        doc, "colors", error,
                        [&](const std::string& n, const Json& v) {
                            // A three-number colour becomes opaque (w = 1), while a three-number
                            // vector gets w = 0.
                            Vector4 c;
                            if (!ReadFour(v, c, 1.0f)) return false;
                            m.SetColor(n, Color{c.x, c.y, c.z, c.w});
                            return true;
                        },
                        "an array of 3 or 4 numbers") &&
                    ReadSection(
                        doc, "vectors", error,
                        [&](const std::string& n, const Json& v) {
                            Vector4 c;
                            if (!ReadFour(v, c, 0.0f)) return false;
                            m.SetVector(n, c);
                            return true;
                        },
                        "an array of 3 or 4 numbers") &&
                    ReadSection(
                        doc, "textures", error,
                        [&](const std::string& n, const Json& v) {
                            if (!v.is_string()) return false;
                            // Goes to the property set directly because SetTexture would clear the
                            // key. The texture stays null here, which is what marks the property
                            // as waiting for ResolveTextures.
                            m.properties_.SetTextureKey(n, v.get<std::string>());
                            return true;
                        },
                        "a text (a texture key)") &&
                    ReadSection(
                        doc, "tags", error,
                        [&](const std::string& n, const Json& v) {
                            if (!v.is_string()) return false;
                            m.SetOverrideTag(n, v.get<std::string>());
                            return true;
                        },
                        "a text");
    if (!ok) return nullptr;

    std::vector<std::string> keywords, disabledPasses;
    if (!ReadTextList(doc, "keywords", keywords, error) ||
        !ReadTextList(doc, "disabledPasses", disabledPasses, error)) {
        return nullptr;
    }
    // Applied through the public methods, so empty and repeated keywords are dropped and pass
    // names are stored in upper case, the form GetShaderPassEnabled looks for.
    for (const auto& k : keywords) m.EnableKeyword(k);
    for (const auto& p : disabledPasses) m.SetShaderPassEnabled(p, false);
    return material;
}

// Matches the declared type: a property created as Int is still listed under Int after SetFloat
// has written to it.
std::vector<std::string> Material::GetPropertyNames(MaterialPropertyType type) const {
    std::vector<std::string> names;
    for (const auto& p : properties_.all()) {
        if (p.type == type) names.push_back(p.name);
    }
    return names;
}

// "_BaseColor" is chosen only when it exists and "_Color" does not. With neither, the read goes to
// the absent "_Color" and gives zero in all four channels.
Color Material::color() const {
    return GetColor(HasProperty("_Color") || !HasProperty("_BaseColor") ? "_Color" : "_BaseColor");
}

void Material::setColor(const Color& value) {
    SetColor(HasProperty("_Color") || !HasProperty("_BaseColor") ? "_Color" : "_BaseColor", value);
}

// An entry counts as present even while its texture is null, so a "_MainTex" still waiting for its
// key hides a loaded "_BaseMap" and the result is null.
Texture2D* Material::mainTexture() const {
    return GetTexture(HasProperty("_MainTex") || !HasProperty("_BaseMap") ? "_MainTex" : "_BaseMap");
}

// Also drops the asset key of the chosen property, so a later ResolveTextures will not replace
// this texture.
void Material::setMainTexture(Texture2D* texture) {
    SetTexture(HasProperty("_MainTex") || !HasProperty("_BaseMap") ? "_MainTex" : "_BaseMap", texture);
}

// Properties sharing a key produce one entry, in the order the key first appears, so the caller
// can load each asset once.
std::vector<std::string> Material::UnresolvedTextureKeys() const {
    std::vector<std::string> keys;
    for (const auto& p : properties_.all()) {
        if (p.type == MaterialPropertyType::Texture && !p.textureKey.empty() && !p.texture &&
            std::find(keys.begin(), keys.end(), p.textureKey) == keys.end()) {
            keys.push_back(p.textureKey);
        }
    }
    return keys;
}

void Material::ResolveTextures(const std::function<Texture2D*(const std::string& key)>& find) {
    // Calling an empty std::function would throw.
    if (!find) return;
    // Names and keys are copied first, so no iterator into the properties is held while `find`
    // runs; a callback that adds properties to this material cannot invalidate the loop.
    std::vector<std::pair<std::string, std::string>> waiting;  // property, key
    for (const auto& p : properties_.all()) {
        if (p.type == MaterialPropertyType::Texture && !p.textureKey.empty() && !p.texture) {
            waiting.emplace_back(p.name, p.textureKey);
        }
    }
    for (auto& [property, key] : waiting) {
        // The key is passed again so that it stays stored beside the texture. The property stops
        // waiting because its texture is no longer null. Two properties with the same key call
        // `find` twice.
        if (Texture2D* texture = find(key)) properties_.SetTextureKey(property, key, texture);
    }
}

// Ignores empty and already enabled keywords, which keeps the list unique and leaves a repeated
// keyword at its first position. Comparison is case-sensitive, unlike pass names.
void Material::EnableKeyword(std::string_view keyword) {
    if (keyword.empty() || IsKeywordEnabled(keyword)) return;
    keywords_.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
    std::erase_if(keywords_, [&](const std::string& k) { return k == keyword; });
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

// The list is taken by value, so passing this material's own shaderKeywords() works: the copy
// exists before the clear.
void Material::setShaderKeywords(std::vector<std::string> keywords) {
    keywords_.clear();
    for (auto& k : keywords) EnableKeyword(k);
}

// Only disabled passes are stored. The old entry is removed first in both cases, so disabling
// "DepthOnly" and then "depthonly" leaves a single "DEPTHONLY".
void Material::SetShaderPassEnabled(std::string_view passName, bool enabled) {
    const std::string key = Upper(passName);
    std::erase(disabledPasses_, key);
    if (!enabled) disabledPasses_.push_back(key);
}

bool Material::GetShaderPassEnabled(std::string_view passName) const {
    return std::find(disabledPasses_.begin(), disabledPasses_.end(), Upper(passName)) ==
           disabledPasses_.end();
}

// Tag names are case-sensitive and unique. A new value replaces the old one in place, and removing
// an absent tag does nothing.
void Material::SetOverrideTag(std::string_view tag, std::string_view value) {
    auto it = std::find_if(tags_.begin(), tags_.end(), [&](const auto& t) { return t.first == tag; });
    if (value.empty()) {
        if (it != tags_.end()) tags_.erase(it);
    } else if (it != tags_.end()) {
        it->second = std::string(value);
    } else {
        tags_.emplace_back(std::string(tag), std::string(value));
    }
}

// `searchFallbacks` has no effect. A stored tag is never empty, since SetOverrideTag erases on an
// empty value.
std::string Material::GetTag(std::string_view tag, bool /*searchFallbacks*/,
                             std::string_view defaultValue) const {
    for (const auto& [name, value] : tags_) {
        if (name == tag) return value;
    }
    return std::string(defaultValue);
}

}  // namespace engine
