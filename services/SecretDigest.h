#pragma once
// Digests for secrets, so tokens and keys are kept and compared without their clear text.
#include <string>
#include <string_view>

namespace costume {

// Lower-case hex SHA-256 of text.
std::string Sha256Hex(std::string_view text);

// Equal digests, compared in time that does not depend on where they differ.
bool SameDigest(std::string_view a, std::string_view b);

}  // namespace costume
