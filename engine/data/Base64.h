#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) through OpenSSL's block coder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

constexpr std::size_t Base64EncodedLength(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

std::string Base64Encode(std::span<const std::uint8_t> bytes);
// Appends the encoding of `bytes` to `out` (one allocation when `out` has the room reserved).
void Base64EncodeAppend(std::span<const std::uint8_t> bytes, std::string& out);
// Writes the Base64EncodedLength(bytes.size()) characters of the encoding at `out`, then a NUL: `out` needs
// room for one character more. Returns the number of characters (without the NUL).
std::size_t Base64EncodeInto(std::span<const std::uint8_t> bytes, char* out);
// Nothing when the text is not canonical base64 (wrong length, characters outside the alphabet, bad padding).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace engine
