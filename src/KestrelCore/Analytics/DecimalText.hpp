#pragma once
// Whole numbers as phones and helpers write them in close reasons and
// versions: decimal digits only, so that "0x10", "1e3" or " 7" never pass.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Kestrel::DecimalText {

// Digits, after one optional "+" or "-" when `signAllowed`, within the
// 64-bit range; anything else gives none.
inline std::optional<std::int64_t> integer(std::string_view text, bool signAllowed) {
  // from_chars reads a "-" itself but refuses a "+".
  const bool plus = signAllowed && text.starts_with('+');
  if (plus) text.remove_prefix(1);
  const std::string_view digits = signAllowed && !plus && text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace Kestrel::DecimalText
