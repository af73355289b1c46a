/*
 * Converts the profile record to JSON text and back, and writes that text to a file.
 */
#include "module/wardrobe/UserProfileData.h"

#include "engine/data/AtomicFile.h"
#include "engine/data/Record.h"
#include "engine/platform/Application.h"

std::string UserProfileData::FilePath() {
    // kFileName begins with a slash, so no separator is added.
    return engine::Application::PersistentDataPath() + std::string(kFileName);
}

std::string UserProfileData::ToFileText(FileLayout layout) const {
    return engine::data::WriteJson(*this, layout == FileLayout::SingleLine
                                              ? engine::data::JsonStyle::Compact
                                              : engine::data::JsonStyle::Indented);
}

std::optional<UserProfileData> UserProfileData::FromFileText(std::string_view text, std::string& error) {
    engine::data::ReadResult<UserProfileData> read = engine::data::ReadJson<UserProfileData>(text);
    if (!read.ok()) {
        // Set only on failure; a successful read leaves the caller's string untouched.
        error = std::move(read.error);
        return std::nullopt;
    }
    return read.value;
}

bool UserProfileData::WriteFile(const std::string& path, FileLayout layout, std::string& error) const {
    // The text is built completely before the replacement of the file begins.
    return engine::data::AtomicFile::Replace(path, ToFileText(layout), error);
}
