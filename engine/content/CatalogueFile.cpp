/*
 * Turns the catalogue's JSON text into checked lists of bundles and assets, with hash indexes for
 * lookups by key, path and label. Parse reads the bundles first, because each asset is resolved to
 * a bundle position as it is read, and checks dependencies last, when all keys are known. The
 * helpers report a bad field by throwing Failure; Parse catches it and returns the text with an
 * empty optional. The indexes hold list positions, so the order of both lists must not change
 * after parsing.
 */
#include "engine/content/CatalogueFile.h"

#include <algorithm>
#include <cctype>

#include "engine/data/Json.h"

namespace engine {

namespace {

using data::Json;

// Quotes a text from the file for an error message, cut short so a hostile file cannot flood the log.
std::string Quote(std::string_view text) {
    // A text of 81 characters shows its first 80 and then "...".
    constexpr std::size_t kMax = 80;
    std::string out = "\"";
    // The cast matters: isprint is undefined for the negative values a plain char can hold.
    for (char c : text.substr(0, kMax)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (text.size() > kMax) out += "...";
    return out + "\"";
}

bool IsHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Carries a finished message up to Parse. It does not derive from std::exception, so Parse can
// tell its own findings from errors thrown by the libraries.
struct Failure {
    std::string text;
};

// The reference points into the given object, which must outlive it. A member that is present but
// null is returned, and its type is left for the caller to check.
const Json& Member(const Json& object, const char* name, const std::string& where) {
    auto it = object.find(name);
    if (it == object.end()) throw Failure{where + " lacks \"" + name + "\""};
    return *it;
}

std::string Text(const Json& object, const char* name, const std::string& where) {
    const Json& value = Member(object, name, where);
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        throw Failure{where + "." + name + " must be a non-empty text"};
    }
    return value.get<std::string>();
}

// A missing or null member gives an empty list, so optional fields may be left out; an empty text
// inside the list is still an error.
std::vector<std::string> TextList(const Json& object, const char* name, const std::string& where) {
    std::vector<std::string> out;
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return out;
    if (!it->is_array()) throw Failure{where + "." + name + " must be a list of texts"};
    for (const Json& item : *it) {
        if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
            throw Failure{where + "." + name + " must be a list of non-empty texts"};
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

bool CatalogueFile::IsSafeBundlePath(std::string_view path) {
    if (path.empty() || path.size() > 1024) return false;
    std::size_t start = 0;
    // The test is <= so that the empty segment after a trailing slash is seen: for "a/" (size 2)
    // the first round ends with start at 2, and the second finds an empty segment and refuses the
    // path.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        // A leading or doubled slash fails as an empty segment. Only whole segments are compared,
        // so a name such as "a..b" passes.
        if (segment.empty() || segment == "." || segment == "..") return false;
        for (char c : segment) {
            const bool plain =
                std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '+';
            if (!plain) return false;
        }
        start = end + 1;
    }
    return true;
}

std::optional<CatalogueFile> CatalogueFile::Parse(std::string_view text, std::string& error) {
    auto parsed = data::ParseJson(text);
    if (!parsed.ok()) {
        error = "not valid JSON: " + parsed.error;
        return std::nullopt;
    }
    CatalogueFile file;
    try {
        const Json& root = *parsed.value;
        if (!root.is_object()) throw Failure{"the catalogue must be a JSON object"};
        file.version_ = Text(root, "version", "the catalogue");

        const Json& bundles = Member(root, "bundles", "the catalogue");
        if (!bundles.is_array()) throw Failure{"\"bundles\" must be a list"};
        for (std::size_t i = 0; i < bundles.size(); ++i) {
            const std::string where = "bundles[" + std::to_string(i) + "]";
            const Json& b = bundles[i];
            if (!b.is_object()) throw Failure{where + " must be an object"};
            CatalogueBundle bundle;
            bundle.path = Text(b, "path", where);
            if (!IsSafeBundlePath(bundle.path)) {
                throw Failure{where + ".path " + Quote(bundle.path) +
                              " is outside the storage or not a plain relative path"};
            }
            const Json& size = Member(b, "size", where);
            // Negative numbers and fractions such as 1.5 are refused before the unsigned
            // conversion below, which would otherwise change their value.
            if (!size.is_number_unsigned() && !(size.is_number_integer() && size.get<std::int64_t>() >= 0)) {
                throw Failure{where + ".size must be a whole number of bytes"};
            }
            bundle.size = size.get<std::uint64_t>();
            bundle.sha256 = Text(b, "sha256", where);
            if (!IsHexDigest(bundle.sha256)) throw Failure{where + ".sha256 must be 64 hexadecimal digits"};
            // Lowered because BundleCache uses this text both as the file name and in an exact
            // comparison.
            bundle.sha256 = Lower(std::move(bundle.sha256));
            // The position is taken before the push_back below, so it is the one this bundle is
            // about to get. A repeated path makes emplace report false and keep the first entry.
            if (!file.bundleByPath_.emplace(bundle.path, file.bundles_.size()).second)
                throw Failure{where + ": bundle " + Quote(bundle.path) + " is listed twice"};
            file.bundles_.push_back(std::move(bundle));
        }

        const Json& assets = Member(root, "assets", "the catalogue");
        if (!assets.is_array()) throw Failure{"\"assets\" must be a list"};
        for (std::size_t i = 0; i < assets.size(); ++i) {
            // Not const as it is for bundles: the key is added once read, so later errors name the
            // asset as well as its position.
            std::string where = "assets[" + std::to_string(i) + "]";
            const Json& a = assets[i];
            if (!a.is_object()) throw Failure{where + " must be an object"};
            CatalogueAsset asset;
            asset.key = Text(a, "key", where);
            where += " (" + Quote(asset.key) + ")";
            asset.kind = Text(a, "kind", where);
            asset.bundle = Text(a, "bundle", where);
            const auto bundle = file.bundleByPath_.find(asset.bundle);
            if (bundle == file.bundleByPath_.end()) {
                throw Failure{where + ": bundle " + Quote(asset.bundle) + " is not listed in \"bundles\""};
            }
            asset.labels = TextList(a, "labels", where);
            asset.dependencies = TextList(a, "dependencies", where);
            const std::size_t position = file.assets_.size();
            if (!file.assetByKey_.emplace(asset.key, position).second)
                throw Failure{where + ": the key is listed twice"};
            for (const std::string& label : asset.labels) {
                // Assets are read in order, so a repeat from this asset can only be the last
                // entry. With labels A, B, A on asset 5, the list of A already ends in 5 at the
                // third label and nothing is added.
                auto& withLabel = file.assetsByLabel_[label];
                // A label listed twice on one asset still names it once.
                if (withLabel.empty() || withLabel.back() != position) withLabel.push_back(position);
            }
            // Grows in step with assets_, so one position is valid in both lists; BundleOf relies
            // on this.
            file.bundleOfAsset_.push_back(bundle->second);
            file.assets_.push_back(std::move(asset));
        }
        // A pass of its own, so that an asset may depend on one listed after it.
        for (const CatalogueAsset& asset : file.assets_) {
            for (const std::string& dependency : asset.dependencies) {
                if (!file.assetByKey_.contains(dependency)) {
                    throw Failure{"asset " + Quote(asset.key) + " depends on the unknown key " +
                                  Quote(dependency)};
                }
            }
        }
    } catch (const Failure& failure) {
        error = failure.text;
        return std::nullopt;
    } catch (const std::exception& e) {
        // Reached by exceptions from the JSON or standard library rather than from the checks
        // above.
        error = std::string("unreadable: ") + e.what();
        return std::nullopt;
    }
    return file;
}

// The pointer leads into this object's own list and must not be used after the catalogue is
// destroyed or replaced.
const CatalogueAsset* CatalogueFile::FindAsset(std::string_view key) const {
    const auto it = assetByKey_.find(key);
    return it == assetByKey_.end() ? nullptr : &assets_[it->second];
}

const CatalogueBundle* CatalogueFile::FindBundle(std::string_view path) const {
    const auto it = bundleByPath_.find(path);
    return it == bundleByPath_.end() ? nullptr : &bundles_[it->second];
}

const CatalogueBundle& CatalogueFile::BundleOf(const CatalogueAsset& asset) const {
    // The position comes from the asset's address, so the argument must be an element of this
    // object's assets(), not a copy: the third element gives 2 and reads bundleOfAsset_[2].
    return bundles_[bundleOfAsset_[static_cast<std::size_t>(&asset - assets_.data())]];
}

std::vector<const CatalogueAsset*> CatalogueFile::AssetsWithLabel(std::string_view label) const {
    std::vector<const CatalogueAsset*> out;
    const auto it = assetsByLabel_.find(label);
    if (it == assetsByLabel_.end()) return out;
    out.reserve(it->second.size());
    // Parse appended the positions in ascending order, which gives the file order.
    for (std::size_t position : it->second) out.push_back(&assets_[position]);
    return out;
}

}  // namespace engine
