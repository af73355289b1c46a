/*
 * Computes SHA-256 through OpenSSL's EVP interface, for bytes in memory, fed in pieces or read
 * from a file. All three routes share DigestContext, whose `ok` flag latches the first failure, so
 * callers check only the final result.
 */
#include "engine/content/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace engine {

namespace {

struct DigestContext {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    // Must stay declared after `ctx`: members initialise in declaration order, and this reads it.
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;

    void Update(const void* data, std::size_t size) {
        if (ok && size > 0) ok = EVP_DigestUpdate(ctx.get(), data, size) == 1;
    }

    std::optional<std::string> Final() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!ok || EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) return std::nullopt;
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        out.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            // High nibble first: byte 0x3f gives "3" then "f", so 32 bytes become 64 characters.
            out.push_back(kHex[digest[i] >> 4]);
            out.push_back(kHex[digest[i] & 0x0f]);
        }
        return out;
    }
};

}  // namespace

struct Sha256::Context : DigestContext {};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view bytes) {
    if (context_) context_->Update(bytes.data(), bytes.size());
}

std::optional<std::string> Sha256::FinalHex() {
    if (!context_) return std::nullopt;
    auto digest = context_->Final();
    // Once the context is gone, later updates are ignored and a second call returns nothing.
    context_.reset();
    return digest;
}

std::string Sha256Hex(std::string_view bytes) {
    DigestContext digest;
    digest.Update(bytes.data(), bytes.size());
    // Failure shows here as an empty string, not as nullopt.
    return digest.Final().value_or(std::string());
}

std::optional<std::string> Sha256FileHex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    DigestContext digest;
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read is usually short and sets the fail bit, but gcount still counts its bytes,
        // so they are hashed before the loop ends.
        digest.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // End of file also sets the fail bit, so only `bad` signals a real read error.
    if (in.bad()) return std::nullopt;
    return digest.Final();
}

}  // namespace engine
