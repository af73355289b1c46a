#include "engine/data/Json.h"

#include <exception>

namespace engine::data {
namespace {

// Depth of the deepest array or object, counted on the raw text. Brackets inside strings do not count;
// the parser tokenises strings the same way, so it can never go deeper than this scan says.
bool DepthWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// nlohmann's message ends with the token it was reading ("; last read: '...'"), which may be part of a
// token or key. Keep the position and the reason only; drop the exception's id prefix too.
std::string CleanParseMessage(std::string message) {
    if (const auto cut = message.find("; last read:"); cut != std::string::npos) message.erase(cut);
    if (!message.empty() && message.front() == '[') {
        if (const auto close = message.find("] "); close != std::string::npos) message.erase(0, close + 2);
    }
    return message;
}

}  // namespace

JsonParseResult ParseJson(std::string_view text, JsonLimits limits) {
    JsonParseResult result;
    if (text.size() > limits.maxBytes) {
        result.error = "JSON text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                       std::to_string(limits.maxBytes) + " bytes";
        return result;
    }
    if (!DepthWithin(text, limits.maxDepth)) {
        result.error = "JSON nesting exceeds " + std::to_string(limits.maxDepth) + " levels";
        return result;
    }
    try {
        result.value = Json::parse(text.data(), text.data() + text.size());
    } catch (const Json::parse_error& e) {
        result.error = CleanParseMessage(e.what());
    } catch (const Json::out_of_range&) {
        result.error = "JSON number out of range";
    } catch (const std::exception&) {
        result.error = "JSON text could not be read";
    }
    return result;
}

std::string DumpJson(const Json& value, JsonStyle style) {
    const int indent = style == JsonStyle::Indented ? 4 : -1;
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return {};  // only allocation failure is left here
    }
}

}  // namespace engine::data
