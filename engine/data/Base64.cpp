/*
 * Converts between bytes and base64 text with OpenSSL's block functions, adding the buffer sizing,
 * strict input checks and padding removal that they leave to the caller.
 */
#include "engine/data/Base64.h"

#include <openssl/evp.h>

namespace engine {

std::size_t Base64EncodeInto(std::span<const std::uint8_t> bytes, char* out) {
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), bytes.data(), static_cast<int>(bytes.size()));
    return static_cast<std::size_t>(n);
}

void Base64EncodeAppend(std::span<const std::uint8_t> bytes, std::string& out) {
    const size_t at = out.size();
    out.resize(at + Base64EncodedLength(bytes.size()) + 1);  // EVP_EncodeBlock writes a final NUL
    // Drops the spare NUL byte: 4 input bytes grow the string by 9, and the returned count of 8
    // trims it.
    out.resize(at + Base64EncodeInto(bytes, out.data() + at));
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    Base64EncodeAppend(bytes, out);
    return out;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::vector<std::uint8_t>{};
    size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    // Only the last two places may hold "="; one found earlier fails here, as does the white space
    // that the OpenSSL decoder would tolerate at the ends.
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (!ok) return std::nullopt;
    }
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // The decoder counts padding as zero bytes: "TQ==" decodes to 3 bytes, and removing 2 leaves
    // 1.
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

}  // namespace engine
