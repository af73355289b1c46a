#pragma once
// The content catalogue file: the bundles the storage serves (path relative to the catalogue's folder, size,
// SHA-256) and the assets inside them (key, kind, bundle, labels, dependencies on other assets' keys).
//
//   {"version": "1.0.0",
//    "bundles": [{"path": "templates/BEXO_v4.json", "size": 1234, "sha256": "<64 hex digits>"}],
//    "assets":  [{"key": "BEXO_v4", "kind": "template", "bundle": "templates/BEXO_v4.json",
//                 "labels": ["Template"], "dependencies": ["Mat_Body"]}]}
//
// Parsing checks everything before anything is used: paths stay inside the storage, every asset's bundle
// is listed, keys are unique and dependencies name known keys. A bad file gives one clear error text.
// Parsing also builds the hash indexes every lookup goes through (key, bundle path, label), so no lookup
// walks the lists however large the catalogue is.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct CatalogueBundle {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hexadecimal
};

struct CatalogueAsset {
    std::string key;
    std::string kind;
    std::string bundle;
    std::vector<std::string> labels;
    std::vector<std::string> dependencies;
};

class CatalogueFile {
public:
    static std::optional<CatalogueFile> Parse(std::string_view text, std::string& error);

    // A plain relative path: letters, digits and "._-+" in non-empty segments joined by "/"; no "..",
    // no leading "/", no backslash, no scheme, no percent escapes.
    static bool IsSafeBundlePath(std::string_view path);

    const std::string& version() const { return version_; }
    const std::vector<CatalogueBundle>& bundles() const { return bundles_; }
    const std::vector<CatalogueAsset>& assets() const { return assets_; }

    const CatalogueAsset* FindAsset(std::string_view key) const;
    const CatalogueBundle* FindBundle(std::string_view path) const;
    // The bundle an asset lives in (always listed: parsing checked it).
    const CatalogueBundle& BundleOf(const CatalogueAsset& asset) const;
    // Assets carrying the label, in file order.
    std::vector<const CatalogueAsset*> AssetsWithLabel(std::string_view label) const;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Positions in the lists, so a copied or moved file keeps valid indexes.
    using Index = std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>>;

    std::string version_;
    std::vector<CatalogueBundle> bundles_;
    std::vector<CatalogueAsset> assets_;
    Index assetByKey_;
    Index bundleByPath_;
    std::vector<std::size_t> bundleOfAsset_;  // by asset position
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> assetsByLabel_;
};

}  // namespace engine
