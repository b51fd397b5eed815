/*
 * Implements the non-inline character classes with ICU properties, so that the hand scanners test
 * characters the way the engine's \w, \s, \d and \b do.
 */
#include "KestrelCore/Snapshots/PatternCharacters.hpp"

#include <unicode/uchar.h>

#include <cstdint>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::PatternCharacters {

bool isWordOutsideASCII(char32_t c) noexcept {
  const auto cp = static_cast<UChar32>(c);
  // All three mark categories (Mn, Mc, Me), decimal digits and connector punctuation, tested with
  // one mask.
  constexpr std::uint32_t wordCategories = U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK;
  return (U_GET_GC_MASK(cp) & wordCategories) != 0 || u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || c == 0x200C ||
         c == 0x200D;
}

bool isSpace(char32_t c) noexcept { return UnicodeText::isWhiteSpace(c); }

bool isDigit(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isBoundaryAfterWord(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return true;
  const char32_t c = UnicodeText::nextCodePoint(text, at);
  const auto cp = static_cast<UChar32>(c);
  // A combining mark or format character next means no boundary: "e" followed by U+0301 does not
  // end the word.
  if (c >= 0x80 && (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND) || u_charType(cp) == U_FORMAT_CHAR)) return false;
  return !isWord(c);
}

}  // namespace Kestrel::PatternCharacters
