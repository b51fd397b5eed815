#pragma once
// How the readers of adb output cut their texts up.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kestrel::AdbText {

// The lines between line feeds, each without one trailing carriage return:
// older phones end adb shell output's lines in CR LF.
inline std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    result.push_back(line);
    start = end + 1;
  }
  return result;
}

// Without spaces and tabs at either end.
inline std::string_view trimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The text split once at `separator` with empty pieces dropped, which skips
// leading separators: "a//b" gives "a" and "/b", "/a/b" gives "a" and "b".
// None unless both pieces are there.
inline std::optional<std::pair<std::string_view, std::string_view>> splitOnce(std::string_view text, char separator) {
  const std::size_t first = text.find_first_not_of(separator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t at = text.find(separator, first);
  if (at == std::string_view::npos || at + 1 == text.size()) return std::nullopt;
  return std::make_pair(text.substr(first, at - first), text.substr(at + 1));
}

// The last "."-separated component of a class name; the whole name without
// a ".".
inline std::string_view afterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Lower-cased in ASCII alone: enough for matching the ASCII words the
// readers look for, as no other character lower-cases into one.
inline std::string asciiLowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace Kestrel::AdbText
