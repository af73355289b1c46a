/*
 * Turns a secret into a hex SHA-256 digest with OpenSSL and compares two such digests without
 * stopping at the first difference.
 */
#include "services/SecretDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace costume {

std::string Sha256Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    // Each byte gives two digits, high half first: 0x3f becomes "3f". The 32 bytes of SHA-256 make
    // 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

bool SameDigest(std::string_view a, std::string_view b) {
    // Digests have a fixed length, so comparing the lengths first gives nothing away.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace costume
