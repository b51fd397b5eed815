/*
 * Converts between analytics values and JSON, and hashes a value by its case and its content.
 */
#include "KestrelCore/Analytics/AnalyticsValue.hpp"

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "KestrelProtocol/Support/Hasher.hpp"

namespace Kestrel {

std::optional<AnalyticsValue> AnalyticsValue::fromAny(const nlohmann::json& value) {
  if (value.is_boolean()) return AnalyticsValue(value.get<bool>());
  if (value.is_number_integer()) {
    // An unsigned JSON number above INT64_MAX, such as 2^63, gives none rather than wrapping
    // around.
    if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return AnalyticsValue(static_cast<std::int64_t>(number));
    }
    return AnalyticsValue(value.get<std::int64_t>());
  }
  if (value.is_number_float()) {
    // Fractions are cut toward zero first: -2.7 becomes -2 and 3.9 becomes 3. A NaN fails both
    // comparisons below and gives none.
    const double truncated = std::trunc(value.get<double>());
    // -2^63 is exact as a double; 2^63 is the first value out of range.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) return std::nullopt;
    return AnalyticsValue(static_cast<std::int64_t>(truncated));
  }
  if (value.is_string()) return AnalyticsValue(value.get<std::string>());
  if (value.is_array()) {
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) {
      // One element that is not text drops the whole list, so ["a", 1] gives none.
      if (!element.is_string()) return std::nullopt;
      texts.push_back(element.get<std::string>());
    }
    return AnalyticsValue(std::move(texts));
  }
  return std::nullopt;
}

nlohmann::json AnalyticsValue::any() const {
  return std::visit([](const auto& held) { return nlohmann::json(held); }, payload);
}

std::size_t AnalyticsValue::hash() const {
  Hasher hasher;
  // The case index goes in first, so false and 0, or a text and a one-element list, feed the
  // hasher different inputs.
  hasher.combine(payload.index());
  std::visit(
      [&hasher](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          // Mixing the length first keeps a list's hash tied to how many texts it holds, not only
          // to their hashes.
          hasher.combine(held.size());
          for (const auto& text : held) hasher.combine(std::hash<std::string>{}(text));
        } else {
          hasher.combine(std::hash<T>{}(held));
        }
      },
      payload);
  return hasher.finish();
}

}  // namespace Kestrel
