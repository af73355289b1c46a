// ".env" files: every text splits into trimmed entries with non-empty keys; each line with "=" gives its
// key, and its value is what follows the first "=", trimmed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/EnvFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const engine::data::EnvEntries entries = engine::data::ParseEnv(text);
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    for (const auto& [key, value] : entries) {
        if (key.empty() || blank(key.front()) || blank(key.back())) std::abort();
        if (!value.empty() && (blank(value.front()) || blank(value.back()))) std::abort();
        if (key.find('=') != std::string::npos || key.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
