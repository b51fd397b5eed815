#pragma once
// How the Dart scanners read a text, over any text that offers its bytes
// one offset at a time: a whole text, or one with bytes taken out. Private to
// the Flutter installer's sources.
//
// A text here has `at(i)`, the byte at offset i as 0 to 255 (-1 at the end),
// `after(i)` and `before(i)`, the offsets next to i (`end()` and `none`
// where there is none), `end()`, and `feedAtOrAfter(i)`, the first line feed
// at or after i (`end()` when there is none).

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

namespace Kestrel::FlutterDartReading {

inline constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

inline bool isIdentifierByte(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The words after which a name with parentheses is a call, not a declaration.
inline bool isCallWord(std::string_view word) {
  static constexpr std::array<std::string_view, 8> words = {"return", "await", "yield", "else",
                                                            "throw",  "case",  "do",    "in"};
  for (const std::string_view w : words) {
    if (word == w) return true;
  }
  return false;
}

// A whole text.
struct WholeText {
  std::string_view bytes;

  int at(std::size_t i) const { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1; }
  std::size_t after(std::size_t i) const { return i < bytes.size() ? i + 1 : bytes.size(); }
  std::size_t before(std::size_t i) const { return i == 0 ? none : i - 1; }
  std::size_t end() const { return bytes.size(); }
  std::size_t feedAtOrAfter(std::size_t i) const {
    const std::size_t feed = bytes.find('\n', i);
    return feed == std::string_view::npos ? bytes.size() : feed;
  }
};

// Whether the bytes from `i` on spell `word`.
template <typename Text>
bool spells(const Text& text, std::size_t i, std::string_view word) {
  for (const char c : word) {
    if (text.at(i) != static_cast<unsigned char>(c)) return false;
    i = text.after(i);
  }
  return true;
}

// Whether a comment or a string opens at `i` when the reading stands there.
template <typename Text>
bool opensPassage(const Text& text, std::size_t i) {
  const int c = text.at(i);
  if (c == '\'' || c == '"') return true;
  if (c != '/') return false;
  const int next = text.at(text.after(i));
  return next == '/' || next == '*';
}

// Whether an "r" prefix makes the string opening at `i` raw (the "r" not
// ending a longer name), or, for an "r" at `i`, would make raw one opening
// after it.
template <typename Text>
bool hasRawPrefix(const Text& text, std::size_t i) {
  std::size_t r = i;
  if (text.at(i) != 'r') {
    r = text.before(i);
    if (r == none || text.at(r) != 'r') return false;
  }
  const std::size_t ahead = text.before(r);
  return ahead == none || !isIdentifierByte(text.at(ahead));
}

// Where a comment or string ends: the offset after it (the line feed that
// ends a line comment or an unclosed one-quote string), and the last offset
// read to tell so.
struct PassageEnd {
  std::size_t end = 0;
  std::size_t last = 0;
};

// The end of the comment or string opening at `i`. Block comments nest;
// `nestedEnd(j)` may give the end of one that opens at j inside another,
// known already (none to read it through).
template <typename Text, typename NestedEnd>
PassageEnd passageEnd(const Text& text, std::size_t i, const NestedEnd& nestedEnd) {
  const std::size_t n = text.end();
  const std::size_t whole = n == 0 ? 0 : n - 1;
  const int c = text.at(i);
  const std::size_t second = text.after(i);
  if (c == '/' && text.at(second) == '/') {
    const std::size_t feed = text.feedAtOrAfter(i);
    return {feed, feed < n ? feed : whole};
  }
  if (c == '/') {
    std::size_t depth = 0;
    std::size_t at = i;
    while (at < n) {
      const std::size_t next = text.after(at);
      if (text.at(at) == '/' && text.at(next) == '*') {
        if (depth > 0) {
          if (const std::size_t known = nestedEnd(at); known != none) {
            at = known;
            continue;
          }
        }
        ++depth;
        at = text.after(next);
      } else if (text.at(at) == '*' && text.at(next) == '/') {
        at = text.after(next);
        if (--depth == 0) return {at, next};
      } else {
        at = next;
      }
    }
    return {n, whole};
  }
  // A string: three quotes open one that three close, one quote one that one
  // closes or a line feed ends; outside a raw string a backslash takes the
  // byte after it along.
  const std::size_t third = text.after(second);
  const bool triple = text.at(second) == c && text.at(third) == c;
  const bool raw = hasRawPrefix(text, i);
  const std::size_t opener = third < n ? third : whole;
  std::size_t at = triple ? text.after(third) : second;
  while (at < n) {
    const int b = text.at(at);
    if (b == c) {
      if (!triple) return {text.after(at), at > opener ? at : opener};
      const std::size_t next = text.after(at);
      const std::size_t closing = text.after(next);
      if (text.at(next) == c && text.at(closing) == c) return {text.after(closing), closing};
    }
    if (!raw && b == '\\') {
      at = text.after(text.after(at));
      continue;
    }
    if (!triple && b == '\n') return {at, at > opener ? at : opener};
    at = text.after(at);
  }
  return {n, whole};
}

// Whether a match of a name is a declaration or a bodiless signature rather
// than a call, from `following`, the first byte after its parentheses that is
// code and not blank, and `preceding`, the last such byte before the name
// (either may be none).
template <typename Text>
bool isDeclaration(const Text& text, std::size_t following, std::size_t preceding) {
  if (following != none) {
    if (text.at(following) == '{' || spells(text, following, "=>") || spells(text, following, "async")) return true;
  }
  if (preceding == none) return false;
  const bool bodiless = following != none && text.at(following) == ';';
  const int p = text.at(preceding);
  if (p == '?' || p == '>') {
    const std::size_t ahead = text.before(preceding);
    if (p == '?' || ahead == none || text.at(ahead) != '=') return bodiless;
  }
  if (!isIdentifierByte(p)) return false;
  // The word ending there: no call word is longer than six bytes.
  char word[7];
  std::size_t length = 0;
  for (std::size_t k = preceding; k != none && isIdentifierByte(text.at(k)); k = text.before(k)) {
    if (length == sizeof word) return bodiless;
    word[length++] = static_cast<char>(text.at(k));
  }
  std::reverse(word, word + length);
  return !isCallWord(std::string_view(word, length)) && bodiless;
}

}  // namespace Kestrel::FlutterDartReading
