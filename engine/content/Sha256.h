#pragma once
// SHA-256 digests as lower-case hexadecimal text, for bundle verification.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string Sha256Hex(std::string_view bytes);
// Reads the file in pieces; nothing when it cannot be read.
std::optional<std::string> Sha256FileHex(const std::filesystem::path& file);

}  // namespace engine
