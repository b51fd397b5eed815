#pragma once
// The character classes of the pattern engine (ICU), for the hand scanners
// that read adb output in its place: a scanner gives the same matches as its
// pattern only if it draws the same lines between characters.

#include <cstddef>
#include <string_view>

namespace Kestrel::PatternCharacters {

bool isWordOutsideASCII(char32_t c) noexcept;

// \w: Alphabetic, marks, decimal digits, connector punctuation, ZWNJ and ZWJ.
inline bool isWord(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return isWordOutsideASCII(c);
}
// \s: White_Space.
bool isSpace(char32_t c) noexcept;
// \d: decimal digits of any script.
bool isDigit(char32_t c) noexcept;
// What "." does not match and "$" may stand before.
constexpr bool isLineTerminator(char32_t c) noexcept {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
// Whether \b holds at byte offset `at` of UTF-8 `text`, the character before
// being a word character. The engine sees no boundary before a combining
// mark or a format character: it reads through them to the next one.
bool isBoundaryAfterWord(std::string_view text, std::size_t at) noexcept;

}  // namespace Kestrel::PatternCharacters
