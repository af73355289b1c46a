/*
 * Converts a float to JSON through its shortest decimal text, so 0.1f is stored as the double 0.1,
 * not 0.10000000149011612.
 */
#include "engine/data/Record.h"

#include <charconv>
#include <system_error>

namespace engine::data::detail {

Json FloatToJson(float value) {
    if (!std::isfinite(value)) return Json(nullptr);  // JSON has no NaN or infinity
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double widened = value;
    std::from_chars(text, written.ptr, widened);
    return Json(widened);
}

}  // namespace engine::data::detail
