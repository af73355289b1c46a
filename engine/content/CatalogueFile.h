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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
    // Assets carrying the label, in file order.
    std::vector<const CatalogueAsset*> AssetsWithLabel(std::string_view label) const;

private:
    std::string version_;
    std::vector<CatalogueBundle> bundles_;
    std::vector<CatalogueAsset> assets_;
};

}  // namespace engine
