/*
 * Reads one typed argument from the agent's JSON arguments. Each reader answers none when the
 * arguments are not an object, the key is missing or the value has another JSON type, so the
 * caller's default applies. Integers are taken from signed, unsigned or floating JSON numbers
 * alike, as long as the value is integral and fits 64 signed bits.
 */
#include "KestrelCore/MCP/ToolArguments.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ToolArguments {
namespace {

using nlohmann::json;

// The pointer refers into `arguments` and stays valid only while that object is alive and
// unchanged.
const json* argumentValue(const json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> string(const json& arguments, std::string_view key) {
  const json* value = argumentValue(arguments, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::int64_t> integer(const json& arguments, std::string_view key) {
  const json* value = argumentValue(arguments, key);
  if (!value) return std::nullopt;
  // The JSON parser stores non-negative integers as unsigned, so those take the next branch, where
  // a value such as 9223372036854775808 is refused rather than wrapped to a negative number.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  // A float such as 3.0 counts as 3, while 3.5, NaN or infinity give none; -2^63 itself is
  // accepted.
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // 2^63 itself does not fit; every double below it that is integral does.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<bool> boolean(const json& arguments, std::string_view key) {
  const json* value = argumentValue(arguments, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<double> number(const json& arguments, std::string_view key) {
  const json* value = argumentValue(arguments, key);
  // Integer values are converted to double here, so "limit": 5 and "limit": 5.0 both give 5.0.
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> nonBlank(const std::optional<std::string>& text) {
  if (!text || UnicodeText::trimmedWhiteSpace(*text).empty()) return std::nullopt;
  return text;
}

}  // namespace Kestrel::ToolArguments
