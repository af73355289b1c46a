/*
 * Reads a configuration file into a sorted key-to-value map. ReadEnvFile loads the whole text and
 * hands it to ParseEnv, and Get looks up the result; a failed read leaves the map empty, found
 * false and error filled.
 */
#include "engine/data/EnvFile.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace engine::data {
namespace {

// Includes the carriage return, so lines ending in CRLF lose it when the value is trimmed.
constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace

EnvEntries ParseEnv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    EnvEntries entries;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Later equals signs belong to the value: "A=b=c" gives key "A" and value "b=c". "A="
        // stores an empty string, which Get returns as present.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        entries.insert_or_assign(std::string(Trim(line.substr(0, equals))),
                                 std::string(Trim(line.substr(equals + 1))));
    }
    return entries;
}

std::optional<std::string> EnvFile::Get(std::string_view key) const {
    if (const auto it = entries.find(key); it != entries.end()) return it->second;
    return std::nullopt;
}

EnvFile ReadEnvFile(const std::filesystem::path& path) {
    EnvFile file;
    std::error_code ec;
    // Also turns away folders, which some platforms let a stream open.
    if (!std::filesystem::is_regular_file(path, ec)) {
        file.error = "No .env file at " + path.string();
        return file;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Tested after the read, since bad() reports errors met while reading.
    if (in.bad() || !in.is_open()) {
        file.error = "Could not read .env file " + path.string();
        return file;
    }
    file.entries = ParseEnv(text);
    file.found = true;
    return file;
}

}  // namespace engine::data
