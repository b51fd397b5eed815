/*
 * Cuts a listing line into space-separated fields and reads a field as a signed 64-bit decimal,
 * without allocating or throwing.
 */
#include "KestrelCore/Agents/ListingFields.hpp"

#include <charconv>

namespace Kestrel::ListingFields {

std::size_t split(std::string_view line, std::string_view* fields, std::size_t count) noexcept {
  if (count == 0) return 0;
  std::size_t found = 0;
  std::size_t start = 0;
  // The loop stops with one slot left, so the last field is the rest of the line: "a  b c" with
  // count 2 gives "a" and "b c".
  for (std::size_t i = 0; i < line.size() && found + 1 < count; ++i) {
    if (line[i] != ' ') continue;
    if (i > start) fields[found++] = line.substr(start, i - start);
    start = i + 1;
  }
  if (start < line.size()) fields[found++] = line.substr(start);
  return found;
}

std::optional<std::int64_t> decimal(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Read as unsigned so that the most negative value fits too.
  std::uint64_t magnitude = 0;
  // A second sign, as in "+-5", fails here, since from_chars takes no sign for an unsigned type.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > largest + 1) return std::nullopt;
    // Negating 9223372036854775808 as int64 would overflow, so that one magnitude maps straight to
    // INT64_MIN.
    return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > largest) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace Kestrel::ListingFields
