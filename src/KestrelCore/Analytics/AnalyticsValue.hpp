#pragma once
// The typed value that travels with an analytics property. Each constructor
// lands in its own case: a text literal never becomes a flag and a flag never
// becomes a number.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Kestrel {

class AnalyticsValue {
 public:
  // Case numbers, in the order the hash feeds them.
  enum class Case { boolean, integer, string, strings };

  template <std::same_as<bool> B>
  AnalyticsValue(B flag) : payload(flag) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  AnalyticsValue(I number) : payload(static_cast<std::int64_t>(number)) {}
  AnalyticsValue(const char* text) : payload(std::string(text)) {}
  AnalyticsValue(std::string text) : payload(std::move(text)) {}
  AnalyticsValue(std::string_view text) : payload(std::string(text)) {}
  explicit AnalyticsValue(std::vector<std::string> texts) : payload(std::move(texts)) {}

  // An untyped value, as JSON holds it: a boolean, a number (a fraction is
  // cut toward zero; one outside the 64-bit range gives none), a text, or a
  // list of texts only. Anything else gives none.
  static std::optional<AnalyticsValue> fromAny(const nlohmann::json& value);
  // The payload as an untyped value.
  nlohmann::json any() const;

  Case valueCase() const { return static_cast<Case>(payload.index()); }
  const bool* boolean() const { return std::get_if<bool>(&payload); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&payload); }
  const std::string* string() const { return std::get_if<std::string>(&payload); }
  const std::vector<std::string>* strings() const { return std::get_if<std::vector<std::string>>(&payload); }

  bool operator==(const AnalyticsValue&) const = default;
  std::size_t hash() const;

 private:
  std::variant<bool, std::int64_t, std::string, std::vector<std::string>> payload;
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::AnalyticsValue> {
  std::size_t operator()(const Kestrel::AnalyticsValue& value) const { return value.hash(); }
};
