#pragma once
// A small URL parser, enough to check a request's scheme before anything goes out. Connections and
// redirect checks use curl's own parser, so the two never disagree about where bytes are sent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Url {
    std::string scheme;  // lower-cased
    std::string host;    // lower-cased; empty for "file:///path"
    int port = 0;        // 0 when the URL names none
    std::string path;
    std::string query;  // without the "?"; the fragment is dropped

    // Nothing when the text has no valid scheme, holds spaces or control characters, has a bad port,
    // or is a web URL (http, https, ws, wss) without a host.
    static std::optional<Url> Parse(std::string_view text);

    // The port, or the scheme's usual one (80 for http and ws, 443 for https and wss), or 0.
    int EffectivePort() const;
};

// Percent-encoding of everything but the unreserved characters (letters, digits, "-", ".", "_", "~");
// with `formStyle` a blank becomes "+" (application/x-www-form-urlencoded).
std::string UrlEncode(std::string_view text, bool formStyle = false);

// True when the URL parses and its scheme is one of allowedSchemes (compared without case).
bool IsSchemeAllowed(std::string_view url, const std::vector<std::string>& allowedSchemes);

}  // namespace engine
