/*
 * Maps key codes to their names and back through one table. The position of a name in the table is
 * the numeric value of its enumerator, so reading a name is an index and finding a code is a
 * linear search. The search ignores case and also takes two spellings the table lacks: single
 * digits and "Enter".
 */
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>

namespace engine {
namespace {

// Must stay in the order of the KeyCode enumerators: a name inserted in the wrong place shifts
// those after it. For example, "Alpha0" is entry 26, right after the 26 letters.
constexpr std::array<std::string_view, kKeyCodeCount> kNames = {
    "A",         "B",         "C",          "D",      "E",         "F",         "G",          "H",
    "I",         "J",         "K",          "L",      "M",         "N",         "O",          "P",
    "Q",         "R",         "S",          "T",      "U",         "V",         "W",          "X",
    "Y",         "Z",         "Alpha0",     "Alpha1", "Alpha2",    "Alpha3",    "Alpha4",     "Alpha5",
    "Alpha6",    "Alpha7",    "Alpha8",     "Alpha9", "F1",        "F2",        "F3",         "F4",
    "F5",        "F6",        "F7",         "F8",     "F9",        "F10",       "F11",        "F12",
    "Escape",    "Space",     "Return",     "Tab",    "Backspace", "LeftShift", "RightShift", "UpArrow",
    "DownArrow", "LeftArrow", "RightArrow",
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, hence the casts to unsigned
        // char.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::string_view KeyCodeName(KeyCode key) {
    const auto index = static_cast<size_t>(key);
    // A value outside the enum gives an empty view; a negative one turns into a huge index and
    // fails the same test.
    return index < kNames.size() ? kNames[index] : std::string_view{};
}

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[0] - '0'));
    if (EqualsIgnoreCase(name, "Enter")) return KeyCode::Return;
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (EqualsIgnoreCase(name, kNames[i])) return static_cast<KeyCode>(i);
    }
    return std::nullopt;
}

}  // namespace engine
