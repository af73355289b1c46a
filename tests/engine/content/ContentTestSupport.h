#pragma once
// Shared by the content catalogue tests: a trivial custom asset kind, a frame loop bounded by a frame count,
// a temporary folder, and building catalogue text from bundle bytes.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/ContentCatalogue.h"
#include "engine/content/Sha256.h"
#include "engine/core/Asset.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"

namespace engine::content_test {

// Kind "material": the bundle's text is the colour.
class TestMaterial final : public Asset {
public:
    static constexpr std::string_view kAssetType = "material";
    explicit TestMaterial(std::string c) : colour(std::move(c)) {}
    std::string_view assetType() const override { return kAssetType; }
    std::string colour;
};

inline void RegisterTestMaterial(ContentCatalogue& catalogue) {
    catalogue.RegisterLoader(
        "material",
        [](std::string_view bytes, const std::string&, std::string& error) -> std::unique_ptr<Asset> {
            if (bytes.starts_with("broken")) {
                error = "not a material";
                return nullptr;
            }
            return std::make_unique<TestMaterial>(std::string(bytes));
        });
}

// Steps frames (sleeping a little, so loopback peers get their turn) until the condition holds.
inline bool StepUntil(World& world, const std::function<bool()>& condition, int maxFrames = 20000) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        world.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return condition();
}

class TempFolder {
public:
    explicit TempFolder(const std::string& name) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("content_test_" + std::to_string(::getpid()) + "_" + name + "_" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file in a folder (recursively), temporary ones included.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) out.push_back(entry.path());
    }
    return out;
}

struct AssetSpec {
    std::string key, kind, bundle;
    std::vector<std::string> labels, dependencies;
};

// Catalogue text for the bundles (path -> bytes) and assets; `tamper` may edit the JSON before it is written.
inline std::string CatalogueText(const std::map<std::string, std::string>& bundles,
                                 const std::vector<AssetSpec>& assets,
                                 const std::function<void(data::Json&)>& tamper = {}) {
    data::Json root = {
        {"version", "1.0.0"}, {"bundles", data::Json::array()}, {"assets", data::Json::array()}};
    for (const auto& [path, bytes] : bundles) {
        root["bundles"].push_back({{"path", path}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)}});
    }
    for (const auto& a : assets) {
        root["assets"].push_back({{"key", a.key},
                                  {"kind", a.kind},
                                  {"bundle", a.bundle},
                                  {"labels", a.labels},
                                  {"dependencies", a.dependencies}});
    }
    if (tamper) tamper(root);
    return data::DumpJson(root, data::JsonStyle::Indented);
}

}  // namespace engine::content_test
