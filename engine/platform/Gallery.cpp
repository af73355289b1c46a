/*
 * Saves an image by copying it into an album folder below the user's picture folder. Folder()
 * works out that root anew on each call, from the setting, the environment and the user's
 * directory file in turn. SaveImageToGallery checks its input, creates the album, picks a free
 * name and copies; a step that fails ends in a Denied result carrying the reason.
 */
#include "engine/platform/Gallery.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include "engine/data/Settings.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset, which is why callers may read front() of the result
// unchecked.
std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs; only absolute or $HOME-relative values count.
std::optional<fs::path> FromUserDirs(const fs::path& home) {
    fs::path config = home / ".config";
    // A relative value is ignored and ~/.config stays in use.
    if (auto xdg = Env("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') config = *xdg;
    std::ifstream in(config / "user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
        if (line.rfind(kKey, 0) != 0) continue;
        std::string value = line.substr(kKey.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Dropping the six characters of "$HOME/" leaves a relative rest. With its slash kept, the
        // rest would be an absolute path and operator/ would discard home.
        if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    return std::nullopt;
}

bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The permission is already Denied by default, so the reason is all there is to fill in.
GallerySaveResult Denied(std::string error) {
    GallerySaveResult result;
    result.error = std::move(error);
    return result;
}

}  // namespace

fs::path Gallery::Folder() {
    const Settings settings = Settings::Current();
    if (!settings.galleryFolder.empty()) return settings.galleryFolder;
    if (auto xdg = Env("XDG_PICTURES_DIR"); xdg && xdg->front() == '/') return *xdg;
    const std::optional<std::string> home = Env("HOME");
    if (!home) return fs::temp_directory_path() / "Pictures";
    if (auto fromFile = FromUserDirs(*home)) return *fromFile;
    return fs::path(*home) / "Pictures";
}

GallerySaveResult Gallery::SaveImageToGallery(const fs::path& file, std::string_view album,
                                              std::string_view name) {
    // Checked before any path is built, so neither part can lead out of the gallery folder.
    if (!PlainName(album) || !PlainName(name)) return Denied("album and file name must be plain names");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Denied("no image file to save");
    const fs::path folder = Folder() / fs::path(std::string(album));
    fs::create_directories(folder, ec);
    if (ec) return Denied("cannot create the album folder: " + ec.message());

    const fs::path plain(std::string{name});
    fs::path target = folder / plain;
    // Tries "a.png", "a_2.png", "a_3.png" until one is free. If the existence check itself fails
    // it yields false, the loop ends and the copy below reports the trouble.
    for (int n = 2; fs::exists(target, ec); ++n) {
        target = folder / (plain.stem().string() + "_" + std::to_string(n) + plain.extension().string());
    }
    // copy_file with its default options refuses to replace a file that appeared meanwhile.
    if (!fs::copy_file(file, target, ec)) return Denied("cannot write to the album: " + ec.message());
    GallerySaveResult result;
    result.permission = GalleryPermission::Granted;
    result.savedPath = target;
    return result;
}

}  // namespace engine
