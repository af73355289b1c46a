// ".env" files: every text splits into entries whose keys and values are trimmed and whose keys hold no
// "=" and no line break (a line "=value" gives the empty key, as the loader's rule has it).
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
        if (!key.empty() && (blank(key.front()) || blank(key.back()))) std::abort();
        if (!value.empty() && (blank(value.front()) || blank(value.back()))) std::abort();
        if (key.find('=') != std::string::npos || key.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
