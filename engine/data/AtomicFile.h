#pragma once
// Whole-file replacement that survives a crash: the new text goes to a temporary file in the same folder,
// is flushed to disk, and is renamed over the old file; then the folder itself is flushed so the rename is
// durable. A reader, or a crash at any moment, sees the old file or the new one, never a torn mix.
// POSIX only; the temporary file never outlives a failed call.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::data {

class AtomicFile {
public:
    // Replaces (or creates) the file at `path` with `contents`. The folder must exist. False with `error`
    // set (naming the path, never the contents) when any step fails: before the rename the old file is
    // untouched; after it (the folder could not be flushed) the new file is in place but not yet durable.
    // An existing file's permission bits are kept; a new one gets 0644 less the umask.
    static bool Replace(const std::filesystem::path& path, std::string_view contents, std::string& error);

    // The whole file. Nothing, with `error` naming the path, when it cannot be opened or read.
    static std::optional<std::string> ReadAll(const std::filesystem::path& path, std::string& error);

    // Moves the file at `path` aside, in the same folder, to "<file name>.<label>-<UTC time>" (with "-2",
    // "-3", ... when that name is taken), never over an existing file. The new path, or nothing with `error`
    // set and the file left where it was.
    static std::optional<std::filesystem::path> SetAside(const std::filesystem::path& path,
                                                         std::string_view label, std::string& error);

    // Temporary files are named "<file name>.<pid>.<n>" + kTempSuffix beside the target.
    static constexpr std::string_view kTempSuffix = ".tmp";

    // Removes the temporary files of that naming in `folder` that a crashed writer left behind: those of
    // a process that no longer runs, and this process's own (call it at start, before any Replace into
    // the folder). Other files are never touched. Returns how many were removed.
    static std::size_t SweepStale(const std::filesystem::path& folder);
};

}  // namespace engine::data
