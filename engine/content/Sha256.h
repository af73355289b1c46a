#pragma once
// SHA-256 digests as lower-case hexadecimal text, for bundle verification.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// An incremental digest: feed the bytes piece by piece as they pass, then read the result once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Update(std::string_view bytes);
    // The digest of everything fed; nothing when the digest could not be computed. Ends the digest.
    std::optional<std::string> FinalHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

std::string Sha256Hex(std::string_view bytes);
// Reads the file in pieces; nothing when it cannot be read.
std::optional<std::string> Sha256FileHex(const std::filesystem::path& file);

}  // namespace engine
