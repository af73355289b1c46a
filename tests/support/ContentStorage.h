#pragma once
// A content storage laid out in a temporary folder: bundles written under
// "public/remote_resources/Android/", the catalogue generated with their sizes and hashes.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct StorageAsset {
    std::string key, kind, bundle;
    std::vector<std::string> labels = {};
    std::vector<std::string> dependencies = {};
};

class ContentStorage {
public:
    explicit ContentStorage(const std::string& name);
    ~ContentStorage();
    ContentStorage(const ContentStorage&) = delete;
    ContentStorage& operator=(const ContentStorage&) = delete;

    // Writes the bundles and the catalogue; call again after changes.
    void Write(const std::map<std::string, std::string>& bundles, const std::vector<StorageAsset>& assets);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path storage() const { return root_ / "storage"; }
    std::filesystem::path cache() const { return root_ / "cache"; }
    std::filesystem::path bundleFolder() const { return storage() / "public/remote_resources/Android"; }
    std::string BaseUrl() const { return "file://" + storage().generic_string(); }
    std::string CatalogUrl() const {
        return BaseUrl() + "/public/remote_resources/Android/catalog_1.0.0.json";
    }

private:
    std::filesystem::path root_;
};

}  // namespace testing_support
