/*
 * Keeps downloaded bundles in one folder under their SHA-256 and mirrors that folder in an
 * in-memory index. Prepare creates the folder, NewTempPath names the file a download writes to,
 * and Commit checks that file, renames it and records it in present_. Has answers from the index
 * alone, so a bundle deleted by someone else goes unnoticed until Read fails to open it or the
 * folder is indexed again.
 */
#include "engine/content/BundleCache.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace engine {

namespace fs = std::filesystem;

BundleCache::BundleCache(fs::path cacheFolder) {
    SetCacheFolder(std::move(cacheFolder));
}

void BundleCache::SetCacheFolder(fs::path cacheFolder) {
    // An empty cache folder stays empty instead of turning into the relative path "bundles";
    // IndexFolder, Prepare, Clear and RemoveTemps test for that and take it as no cache.
    folder_ = cacheFolder.empty() ? fs::path() : std::move(cacheFolder) / "bundles";
    IndexFolder();
}

void BundleCache::IndexFolder() {
    present_.clear();
    if (folder_.empty()) return;
    std::error_code ec;
    // A folder that does not exist yet sets ec and leaves the index empty, which is no error:
    // Prepare creates it later.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only finished bundles carry a bare digest as their name; temporary files have a suffix.
        if (name.size() != 64 || name.find('.') != std::string::npos) continue;
        // A separate error code, because setting ec would end the loop at the first entry that
        // cannot be examined.
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError) || sizeError) continue;
        const std::uintmax_t size = it->file_size(sizeError);
        if (!sizeError) present_[name] = size;
    }
}

bool BundleCache::Prepare(std::string& error) const {
    if (folder_.empty()) {
        error = "no cache folder is set";
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_, ec)) {
        error = "cannot create the cache folder " + folder_.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

fs::path BundleCache::PathFor(std::string_view sha256) const {
    return folder_ / std::string(sha256);
}

bool BundleCache::Has(std::string_view sha256, std::uint64_t size) const {
    const auto it = present_.find(std::string(sha256));
    // A file whose size differs from the declared one counts as absent.
    return it != present_.end() && it->second == size;
}

// The counter grows with each call, so two downloads of one bundle never share a file: the second
// call in process 4711 gives the digest followed by ".4711.2.part".
fs::path BundleCache::NewTempPath(std::string_view sha256) {
    // The process id keeps two programs sharing a cache folder apart.
    return folder_ / (std::string(sha256) + "." + std::to_string(::getpid()) + "." +
                      std::to_string(++tempCounter_) + std::string(kTempSuffix));
}

bool BundleCache::Commit(const fs::path& temp, std::string_view sha256, std::uint64_t size,
                         std::string_view digest, std::string& error, bool& integrity) {
    std::error_code ec;
    // Each failure exit goes through here so that the temporary file is removed. The integrity
    // flag is written only on failure, so it means something only after a false result.
    const auto refuse = [&](bool mismatch, std::string text) {
        integrity = mismatch;
        error = std::move(text);
        fs::remove(temp, ec);
        return false;
    };
    const std::uintmax_t actual = fs::file_size(temp, ec);
    if (ec) return refuse(false, "the downloaded file is missing");
    if (actual != size) {
        return refuse(true, "size mismatch: " + std::to_string(actual) + " bytes received, " +
                                std::to_string(size) + " declared");
    }
    if (digest.empty()) return refuse(false, "the downloaded bytes could not be hashed");
    // The comparison is exact, so both digests need the same letter case; CatalogueFile lowers the
    // declared one.
    if (digest != sha256) {
        return refuse(true, "hash mismatch: SHA-256 " + std::string(digest) + ", the catalogue declares " +
                                std::string(sha256));
    }
    fs::rename(temp, PathFor(sha256), ec);
    // The message is built before refuse reuses ec for the removal, so it still describes the
    // rename.
    if (ec) return refuse(false, "cannot move the download into the cache: " + ec.message());
    present_[std::string(sha256)] = size;
    return true;
}

bool BundleCache::Read(std::string_view sha256, std::string& bytes, std::string& error) {
    std::ifstream in(PathFor(sha256), std::ios::binary);
    if (!in) {
        // Removed behind our back: the next download-size query counts it again.
        present_.erase(std::string(sha256));
        error = "not in the cache";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot be read from the cache";
        return false;
    }
    return true;
}

bool BundleCache::Clear(const std::set<fs::path>& keep, std::string& error) {
    if (folder_.empty()) return true;
    std::error_code ec;
    if (!fs::exists(folder_, ec)) {
        present_.clear();
        return true;
    }
    bool ok = true;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        // Paths are compared as written, not resolved, so keep must hold them as NewTempPath
        // returned them.
        if (keep.contains(it->path())) continue;
        std::error_code removeError;
        // One failed removal does not stop the loop. Its index entry stays, and the result is
        // false even if the later removals succeed.
        fs::remove_all(it->path(), removeError);
        if (removeError) {
            error = "cannot remove " + it->path().string() + ": " + removeError.message();
            ok = false;
        } else {
            present_.erase(it->path().filename().string());
        }
    }
    if (ec) {
        error = "cannot list the cache folder: " + ec.message();
        ok = false;
    }
    return ok;
}

void BundleCache::RemoveTemps(const std::set<fs::path>& keep) const {
    if (folder_.empty()) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(kTempSuffix) || keep.contains(it->path())) continue;
        // Another program sharing the folder may be downloading into its own temporary files right now;
        // theirs are left alone unless they are clearly abandoned.
        const bool ours = name.find("." + std::to_string(::getpid()) + ".") != std::string::npos;
        std::error_code timeError;
        const auto written = fs::last_write_time(it->path(), timeError);
        // A file whose time cannot be read does not count as abandoned. Another process's file
        // written 59 minutes ago stays, one written 61 minutes ago goes.
        const bool abandoned =
            !timeError && fs::file_time_type::clock::now() - written > std::chrono::hours(1);
        if (ours || abandoned) {
            std::error_code ignored;
            // The index needs no update, since IndexFolder and Commit never enter temporary names.
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace engine
