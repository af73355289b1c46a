#pragma once
// ".env" configuration files: KEY=VALUE lines. Values are often keys and tokens, so nothing here logs.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine::data {

using EnvEntries = std::map<std::string, std::string, std::less<>>;

// Blank lines and lines without "=" are skipped; a line is split at its first "=" and both sides are
// trimmed of white space; a later key replaces an earlier one. A leading UTF-8 byte order mark is ignored.
EnvEntries ParseEnv(std::string_view text);

struct EnvFile {
    EnvEntries entries;
    bool found = false;  // the file existed and was read
    std::string error;   // why it was not read (names the path, never contents)

    std::optional<std::string> Get(std::string_view key) const;
};

EnvFile ReadEnvFile(const std::filesystem::path& path);

}  // namespace engine::data
