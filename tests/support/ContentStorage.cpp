/*
 * Builds a throwaway content storage on disk that can be read through file URLs. The constructor
 * makes a unique root folder, Write fills it with bundle files and a catalogue describing them,
 * and the destructor deletes the tree.
 */
#include "support/ContentStorage.h"

#include <unistd.h>

#include <fstream>

#include "engine/content/Sha256.h"
#include "engine/data/Json.h"

namespace testing_support {

namespace fs = std::filesystem;

ContentStorage::ContentStorage(const std::string& name) {
    static int counter = 0;
    // The process id separates test programs running at once, the counter separates objects within
    // one program.
    root_ = fs::temp_directory_path() /
            ("storage_" + std::to_string(::getpid()) + "_" + name + "_" + std::to_string(++counter));
    // A folder left by an earlier process with the same id would otherwise mix its files into this
    // one.
    fs::remove_all(root_);
    fs::create_directories(root_);
}

ContentStorage::~ContentStorage() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void ContentStorage::Write(const std::map<std::string, std::string>& bundles,
                           const std::vector<StorageAsset>& assets) {
    engine::data::Json catalogue = {{"version", "1.0.0"},
                                    {"bundles", engine::data::Json::array()},
                                    {"assets", engine::data::Json::array()}};
    for (const auto& [path, bytes] : bundles) {
        // The key may contain subfolders, so the parent folder is created for each file.
        fs::path file = bundleFolder() / path;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        catalogue["bundles"].push_back(
            {{"path", path}, {"size", bytes.size()}, {"sha256", engine::Sha256Hex(bytes)}});
    }
    for (const auto& a : assets) {
        catalogue["assets"].push_back({{"key", a.key},
                                       {"kind", a.kind},
                                       {"bundle", a.bundle},
                                       {"labels", a.labels},
                                       {"dependencies", a.dependencies}});
    }
    // Needed when bundles is empty, as the loop above then created no folder.
    fs::create_directories(bundleFolder());
    std::ofstream(bundleFolder() / "catalog_1.0.0.json", std::ios::binary)
        << engine::data::DumpJson(catalogue, engine::data::JsonStyle::Indented);
}

}  // namespace testing_support
