#pragma once
// Reading outside JSON safely and writing JSON that never throws.
// Objects keep their members in insertion order, so records come out in declaration order.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine::data {

using Json = nlohmann::ordered_json;

enum class JsonStyle {
    Compact,   // no blanks, no line breaks
    Indented,  // one member per line, four blanks per level, a blank after each colon
};

// Checked on the raw text, before anything is built: the document tree is copied, dumped and destroyed
// recursively, so a deep document must never exist.
struct JsonLimits {
    std::size_t maxDepth = 128;              // nested arrays and objects; the outermost counts as 1
    std::size_t maxBytes = 8 * 1024 * 1024;  // size of the text
};

struct JsonParseResult {
    std::optional<Json> value;
    std::string error;  // empty on success; never quotes the text itself (it may carry secrets)

    bool ok() const { return value.has_value(); }
};

// Never throws. Invalid UTF-8, trailing text, too deep or too big documents give an error.
JsonParseResult ParseJson(std::string_view text, JsonLimits limits = {});

// Never throws: invalid UTF-8 in strings is written as U+FFFD.
std::string DumpJson(const Json& value, JsonStyle style = JsonStyle::Compact);

}  // namespace engine::data
