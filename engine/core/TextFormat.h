#pragma once
// Numbers and flags written the way the behaviour code's log lines expect them.
#include <cmath>
#include <cstdio>
#include <string>

namespace engine {

// Shortest general form with up to 7 significant digits, as a single-precision number prints by default.
inline std::string FormatFloat(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", value);
    return buf;
}

// Whole number, rounded (the "F0" form): 49.6 → "50".
inline std::string FormatFixed0(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return std::string(buf) == "-0" ? "0" : buf;
}

inline const char* FormatBool(bool value) {
    return value ? "True" : "False";
}

}  // namespace engine
