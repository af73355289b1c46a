#pragma once
// The picture gallery. On this desktop an album is a folder of the gallery folder (the `galleryFolder`
// setting, else the XDG pictures folder): saving copies the file there. A file of the same name already in
// the album is never replaced: the copy gets "_2", "_3", ... before its extension.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

enum class GalleryPermission { Granted, Denied };

struct GallerySaveResult {
    GalleryPermission permission = GalleryPermission::Denied;
    std::filesystem::path savedPath;  // where the copy went, when granted
    std::string error;                // why not, when denied
};

class Gallery {
public:
    // The gallery folder: the setting, else $XDG_PICTURES_DIR, else the pictures entry of the user's
    // "user-dirs.dirs", else ~/Pictures.
    static std::filesystem::path Folder();
    // Album and name must be plain file names (no separators, not "." or ".."). Denied when the file cannot
    // be read or the album cannot be written.
    static GallerySaveResult SaveImageToGallery(const std::filesystem::path& file, std::string_view album,
                                                std::string_view name);
};

}  // namespace engine
