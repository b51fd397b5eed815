#pragma once
// Enumerations whose cases travel as texts. A specialization of EnumText lists
// the raw texts in case order and may name the case that any other text reads
// as (`fallback`); without one, an unknown text fails to decode.
//
// The cases run from 0 without gaps, and the table has one text for each: the
// build fails where a table is used when it is shorter or longer.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace Kestrel {

template <class E>
struct EnumText;

template <class E>
concept TextEnum = requires {
  EnumText<E>::typeName;
  EnumText<E>::raw;
};

namespace EnumCases {

// Whether V is one of its enumeration's named cases: the compiler spells a
// case by its name in a function's signature, and any other value as a cast,
// "(E)3".
template <auto V>
constexpr bool isNamed() {
  const std::string_view signature = __PRETTY_FUNCTION__;
  const std::size_t at = signature.rfind("V = ");
  return at != std::string_view::npos && signature[at + 4] != '(';
}

// The number of cases counted from 0 up to the first value without a name.
template <class E, std::size_t N = 0>
constexpr std::size_t count() {
  if constexpr (isNamed<static_cast<E>(N)>()) {
    return count<E, N + 1>();
  } else {
    return N;
  }
}

// Fails the build, naming the enumeration and both counts, for a table that
// does not have one text per case.
template <class Enumeration, std::size_t textsListed, std::size_t casesDeclared>
struct TableCheck {
  static_assert(textsListed == casesDeclared,
                "an EnumText table must list one text for every case of its enumeration, in case order; the "
                "counts are (listed == declared)");
};

}  // namespace EnumCases

// The table, once checked; every use of it goes through here.
template <TextEnum E>
constexpr const auto& rawTexts() {
  // Naming the check instantiates it, and its own assertion reports.
  static_assert(sizeof(EnumCases::TableCheck<E, EnumText<E>::raw.size(), EnumCases::count<E>()>) > 0);
  return EnumText<E>::raw;
}

template <TextEnum E>
constexpr std::string_view rawValue(E value) {
  return rawTexts<E>()[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match; any other text gives nothing.
template <TextEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  const auto& raw = rawTexts<E>();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <TextEnum E>
constexpr auto allCases() {
  std::array<E, rawTexts<E>().size()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
  return cases;
}

}  // namespace Kestrel
