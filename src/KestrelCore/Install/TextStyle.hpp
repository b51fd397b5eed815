#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// How a file's text was stored: a leading byte-order mark, and its line
// endings. Planners work on line-feed text; plan finishing puts the style
// back.
struct TextStyle {
  // lf: no carriage return at all; crlf: every break is CR LF, at least one;
  // mixed: any other text that holds a carriage return.
  enum class Endings { lf, crlf, mixed };

  bool bom = false;
  Endings endings = Endings::lf;

  // The text without its mark, with CR LF turned into LF for crlf text
  // (mixed text keeps its carriage returns), and its style.
  static std::pair<std::string, TextStyle> detect(std::string_view text);

  bool operator==(const TextStyle& other) const;
  std::size_t hashValue() const;
};

template <>
struct EnumText<TextStyle::Endings> {
  static constexpr std::string_view typeName = "Endings";
  static constexpr std::array<std::string_view, 3> raw = {"lf", "crlf", "mixed"};
};

}  // namespace Kestrel
