#pragma once
// Enumerations whose cases travel as texts. A specialization of EnumText lists
// the raw texts in case order and may name the case that any other text reads
// as (`fallback`); without one, an unknown text fails to decode.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrel {

template <class E>
struct EnumText;

template <class E>
concept TextEnum = requires {
  EnumText<E>::typeName;
  EnumText<E>::raw;
};

template <TextEnum E>
constexpr std::string_view rawValue(E value) {
  return EnumText<E>::raw[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match; any other text gives nothing.
template <TextEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  const auto& raw = EnumText<E>::raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <TextEnum E>
constexpr auto allCases() {
  std::array<E, EnumText<E>::raw.size()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
  return cases;
}

}  // namespace kestrel
