#pragma once
// The local download cache of bundles, content-addressed: "<cache folder>/bundles/<sha256>". A file is
// only ever put there by Commit, after its size and SHA-256 were checked, with a rename from a temporary
// file in the same folder, so a name in the cache always stands for verified bytes and a changed
// catalogue entry (new hash) is fetched again. Which bundles are present is known from memory: the folder
// is listed once when it is set, and Commit, Clear and a failed Read keep that index up to date, so Has
// never touches the disk. Main thread only.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class BundleCache {
public:
    explicit BundleCache(std::filesystem::path cacheFolder = {});

    void SetCacheFolder(std::filesystem::path cacheFolder);
    const std::filesystem::path& folder() const { return folder_; }

    // Creates the folder; false with an error text when that fails.
    bool Prepare(std::string& error) const;
    std::filesystem::path PathFor(std::string_view sha256) const;
    // Present with the declared size; the name vouches for the hash.
    bool Has(std::string_view sha256, std::uint64_t size) const;
    // A fresh temporary name in the cache folder for a download of the bundle.
    std::filesystem::path NewTempPath(std::string_view sha256);
    // Checks a downloaded file against the declared size and SHA-256 (`digest`: the SHA-256 of the bytes
    // as they were written, so they need not be read back) and renames it into place. The temporary file
    // is gone afterwards whatever happens. `integrity` tells a mismatch from a file-system failure.
    bool Commit(const std::filesystem::path& temp, std::string_view sha256, std::uint64_t size,
                std::string_view digest, std::string& error, bool& integrity);
    bool Read(std::string_view sha256, std::string& bytes, std::string& error);
    // Removes every cached bundle and left-over temporary file except the ones in `keep` (downloads in
    // flight). False with an error text when something could not be removed.
    bool Clear(const std::set<std::filesystem::path>& keep, std::string& error);
    // Removes left-over temporary files (of interrupted runs) except the ones in `keep`.
    void RemoveTemps(const std::set<std::filesystem::path>& keep) const;

    static constexpr std::string_view kTempSuffix = ".part";

private:
    void IndexFolder();

    std::filesystem::path folder_;
    std::uint64_t tempCounter_ = 0;
    std::unordered_map<std::string, std::uint64_t> present_;  // SHA-256 -> size of the cached file
};

}  // namespace engine
