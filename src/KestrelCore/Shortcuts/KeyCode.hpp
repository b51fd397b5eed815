#pragma once
// macOS virtual key codes (of the ANSI layout), their labels as menus show
// them, and the names by which people and settings type them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::KeyCode {

inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t forwardDelete = 117;
inline constexpr std::uint16_t keypadEnter = 76;
inline constexpr std::uint16_t left = 123;
inline constexpr std::uint16_t right = 124;
inline constexpr std::uint16_t down = 125;
inline constexpr std::uint16_t up = 126;

// The 63 named keys and F1 to F19, built on first use.
const std::map<std::uint16_t, std::string_view>& labels();

// The key's label, or "Key " and the code for a key without one.
std::string label(std::int64_t code);

// The key a name stands for, ignoring case: one of the aliases ("enter" is
// the return key, not the keypad's) or a label ("k", "f5", "⌤").
std::optional<std::uint16_t> code(std::string_view name);

// F followed by its number.
bool isFunctionKey(std::int64_t code);

}  // namespace Kestrel::KeyCode
