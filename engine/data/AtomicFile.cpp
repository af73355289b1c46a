/*
 * Replaces, reads, moves aside and cleans up whole files with POSIX calls. Replace creates a
 * uniquely named temporary file, writes, flushes and closes it, renames it over the target and
 * then flushes the folder; that order is what makes the result durable. SweepStale finds leftovers
 * by having TempOwner take apart the names Replace builds, so the two must change together. Errors
 * are reported through Describe, from an errno value taken before a later call can overwrite it.
 */
#include "engine/data/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>

namespace engine::data {

namespace {

std::string Describe(const std::string& what, const std::filesystem::path& path, int errorNumber) {
    return what + " " + path.string() + ": " + std::strerror(errorNumber);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal arrived before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // write may accept only part: if 4096 of 10000 bytes are taken, the remaining 5904 go
        // round again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int FsyncRetrying(int fd) {
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The writer's process id when `name` is "<non-empty>.<pid>.<n>.tmp".
std::optional<pid_t> TempOwner(std::string_view name) {
    if (!name.ends_with(AtomicFile::kTempSuffix)) return std::nullopt;
    name.remove_suffix(AtomicFile::kTempSuffix.size());
    // Cuts the last ".<digits>" off the captured name and returns the digits, so successive calls
    // walk leftwards. For "a.json.4321.7.tmp" the first call yields 7, the second 4321, leaving
    // "a.json".
    const auto digitsBeforeDot = [&name]() -> std::optional<std::string_view> {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
        const std::string_view digits = name.substr(dot + 1);
        // Ten digits at most keeps std::stoll below from overflowing and throwing; the pid_t range
        // is checked afterwards.
        if (digits.size() > 10 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        name = name.substr(0, dot);
        return digits;
    };
    if (!digitsBeforeDot()) return std::nullopt;
    const auto pid = digitsBeforeDot();
    if (!pid || name.empty()) return std::nullopt;
    const long long value = std::stoll(std::string(*pid));
    // Zero and negative ids must not reach kill, where they address process groups instead of one
    // process.
    if (value <= 0 || value > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(value);
}

}  // namespace

std::size_t AtomicFile::SweepStale(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::optional<pid_t> owner = TempOwner(it->path().filename().native());
        std::error_code typeError;
        if (!owner || !it->is_regular_file(typeError)) continue;
        // Signal 0 delivers nothing and only tests for existence. Only ESRCH proves the process
        // gone; EPERM means it runs under another user, so its file stays.
        const bool gone = *owner == ::getpid() || (::kill(*owner, 0) != 0 && errno == ESRCH);
        std::error_code removeError;
        if (gone && std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

bool AtomicFile::Replace(const std::filesystem::path& path, std::string_view contents, std::string& error) {
    if (path.filename().empty()) {
        error = "cannot replace " + path.string() + ": not a file path";
        return false;
    }
    // A bare file name has no parent, and the folder must be a path that can be opened for the
    // final flush.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Shared by every call in the process: the atomic increment separates threads, and the process
    // id in the name separates processes.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path temp = folder / (path.filename().string() + "." + std::to_string(::getpid()) +
                                                 "." + std::to_string(++counter) + std::string(kTempSuffix));

    mode_t mode = 0644;
    struct stat existing {};
    // The mask keeps the set-id and sticky bits along with the ordinary permissions.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;

    // O_EXCL makes creation fail if the name already exists, so another file is never truncated or
    // written through.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = Describe("cannot create a temporary file for", path, errno);
        return false;
    }
    // For failures between creation and a successful rename, while the temporary file still exists
    // to be unlinked.
    const auto fail = [&](const std::string& what, int errorNumber) {
        error = Describe(what, path, errorNumber);
        ::unlink(temp.c_str());
        return false;
    };
    // The umask applies at creation; an existing file's bits are restored exactly.
    if (mode != 0644 && ::fchmod(fd, mode) != 0) {
        // Saved first, because close may change errno.
        const int e = errno;
        ::close(fd);
        return fail("cannot set the permissions of the temporary file for", e);
    }
    if (!WriteAll(fd, contents)) {
        const int e = errno;
        ::close(fd);
        return fail("cannot write the temporary file for", e);
    }
    // The data must reach the disk before the rename does, or a crash could leave the new name on
    // an incomplete file.
    if (FsyncRetrying(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return fail("cannot flush the temporary file for", e);
    }
    if (::close(fd) != 0) return fail("cannot close the temporary file for", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("cannot rename the temporary file over", errno);

    // Without this the rename itself may be lost in a power cut, bringing the old file back. Filesystems
    // that cannot flush a folder answer EINVAL; there is nothing more to do on those.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // The temporary name is gone after the rename, so from here errors are reported without
        // fail and its unlink.
        error = Describe("replaced, but cannot open the folder to flush it, of", path, errno);
        return false;
    }
    const int synced = FsyncRetrying(dir);
    const int e = errno;
    ::close(dir);
    if (synced != 0 && e != EINVAL) {
        error = Describe("replaced, but cannot flush the folder of", path, e);
        return false;
    }
    return true;
}

std::optional<std::string> AtomicFile::ReadAll(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Describe("cannot open", path, errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = Describe("cannot read", path, errno);
            ::close(fd);
            return std::nullopt;
        }
        // Zero means end of file; an empty file therefore returns an empty string, not nullopt.
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::optional<std::filesystem::path> AtomicFile::SetAside(const std::filesystem::path& path,
                                                          std::string_view label, std::string& error) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path.filename().string() + "." + std::string(label) + "-" + stamp;
    // The first try uses the plain name, later ones add "-2" to "-999".
    for (int n = 1; n < 1000; ++n) {
        const std::filesystem::path target =
            path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        // The kernel checks for an existing target and renames in one step, so no file can appear
        // in between and be overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A filesystem without no-replace renames: check first (the folder is ours alone).
            struct stat taken {};
            // lstat also counts a dangling symbolic link as taken, which stat would report as
            // absent.
            if (::lstat(target.c_str(), &taken) == 0) continue;
            if (::rename(path.c_str(), target.c_str()) == 0) return target;
        }
        error = Describe("cannot set aside", path, errno);
        return std::nullopt;
    }
    error = "cannot set aside " + path.string() + ": every name is taken";
    return std::nullopt;
}

}  // namespace engine::data
