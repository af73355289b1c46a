/*
 * Splits a URL into scheme, host, port, path and query, checks its scheme against a list, and
 * percent-encodes text. Parse() works on views of the input, cutting parts off one after another,
 * and copies them into the result only as they are settled. IsSchemeAllowed() builds on it, so a
 * URL that does not parse is refused. Nothing is shared between calls.
 */
#include "engine/net/Url.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsSchemeChar(unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
}

bool IsWebScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

}  // namespace

std::optional<Url> Url::Parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    }

    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        if (!IsSchemeChar(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }

    Url url;
    url.scheme = Lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // Cut before anything else is split, so a "/", "?" or "@" in the fragment cannot be taken for
    // a separator.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // The host may end at "?" with no path: after the slashes, "h?x=1" gives host "h", an
        // empty path and query "x=1".
        const std::size_t end = rest.find_first_of("/?");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

        // User data is dropped. The last "@" counts, so "a@b@h" leaves host "h".
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        // The colons inside a bracketed IPv6 host are not port separators; the brackets stay part
        // of the host.
        if (authority.starts_with('[')) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (const std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            port = authority.substr(portColon + 1);
        }
        // An empty port, as in "h:", counts as none named. Five digits at most keep value from
        // overflowing: 99999 still fits an int and then fails the range check.
        if (!port.empty()) {
            if (port.size() > 5) return std::nullopt;
            int value = 0;
            for (unsigned char c : port) {
                if (!std::isdigit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
            }
            if (value < 1 || value > 65535) return std::nullopt;
            url.port = value;
        }
        url.host = Lower(host);
    }

    if (url.host.empty() && IsWebScheme(url.scheme)) return std::nullopt;

    const std::size_t question = rest.find('?');
    url.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos) url.query = std::string(rest.substr(question + 1));
    return url;
}

int Url::EffectivePort() const {
    // 0 can stand for no port, because Parse() refuses an explicit 0.
    if (port != 0) return port;
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    return 0;
}

bool IsSchemeAllowed(std::string_view url, const std::vector<std::string>& allowedSchemes) {
    const auto parsed = Url::Parse(url);
    if (!parsed) return false;
    return std::any_of(allowedSchemes.begin(), allowedSchemes.end(),
                       [&](const std::string& allowed) { return Lower(allowed) == parsed->scheme; });
}

std::string UrlEncode(std::string_view text, bool formStyle) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (formStyle && c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The byte's high and low halves each pick a digit: 0xE9 gives "%E9", as 14 is "E" and
            // 9 is "9". The loop's unsigned char keeps the index from going negative.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace engine
