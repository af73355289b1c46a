#pragma once
// Keyboard keys the module and the desktop front end use, with their names ("S", "F4", "Escape").
#include <optional>
#include <string_view>

namespace engine {

// clang-format off
enum class KeyCode {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Space, Return, Tab, Backspace, LeftShift, RightShift,
    UpArrow, DownArrow, LeftArrow, RightArrow,
};
// clang-format on

inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::RightArrow) + 1;

std::string_view KeyCodeName(KeyCode key);
// Case-insensitive; digits are accepted both as "Alpha1" and "1", Return also as "Enter".
std::optional<KeyCode> KeyCodeFromName(std::string_view name);

}  // namespace engine
