#pragma once
// Unicode operations on UTF-8 text. Every text that enters the system from
// outside passes through here before it is compared, cut or measured, so that
// invalid bytes never travel further and cuts never split a character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::UnicodeText {

inline constexpr char32_t replacementCharacter = 0xFFFD;

bool isASCII(std::string_view text) noexcept;
bool isValidUTF8(std::string_view text) noexcept;
// Each maximal ill-formed subsequence becomes one U+FFFD.
std::string scrubbedUTF8(std::string_view text);

// Reads the code point at byte offset `index` and advances past it; an
// ill-formed sequence reads as U+FFFD and is skipped whole.
char32_t nextCodePoint(std::string_view text, std::size_t& index) noexcept;
// Where the code point that ends at byte offset `index` (after the start)
// begins: back over at most three continuation bytes.
std::size_t previousCodePointStart(std::string_view text, std::size_t index) noexcept;
void appendUTF8(std::string& out, char32_t codePoint);

// Canonical equivalence: composed and decomposed forms of one text compare and
// hash alike. Ill-formed bytes count as U+FFFD, so text holding them is never
// NFC and nfc() gives it scrubbed.
std::string nfc(std::string_view text);
bool isNFC(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);
std::uint64_t canonicalHash(std::string_view text);

// Extended grapheme clusters (user-perceived characters).
std::size_t graphemeCount(std::string_view text);
// The longest prefix holding at most `maxClusters` clusters.
std::string_view graphemePrefix(std::string_view text, std::size_t maxClusters);
// The clusters in order, as views into `text`; together they cover it exactly.
// Ill-formed bytes read as U+FFFD for the rules but stay as they are in the views.
std::vector<std::string_view> graphemeClusters(std::string_view text);

// Full default lower-casing (root locale: no Turkish or Lithuanian rules).
std::string lowercased(std::string_view text);
// Full default upper-casing, root locale likewise: "ß" gives "SS".
std::string uppercased(std::string_view text);
// Full default case folding, for comparing texts ignoring case: "Straße" and
// "STRASSE" fold alike, which lower-casing alone does not give.
std::string caseFolded(std::string_view text);
// Folded for matching typed queries: case folded, diacritics removed (the
// nonspacing marks of the canonical decomposition) and full-width and
// half-width forms (U+3000, U+FF00 to U+FFEF) read as their plain forms. The
// rest of the compatibility mappings stay, so "ﬁ" or "²" keep their shape.
std::string searchFolded(std::string_view text);

// Character properties.
bool isWhiteSpace(char32_t c) noexcept;      // White_Space
bool isSpaceSeparator(char32_t c) noexcept;  // general category Zs
bool isAlphabetic(char32_t c) noexcept;      // Alphabetic
bool isNumeric(char32_t c) noexcept;         // any numeric type (decimal, digit or numeric)

enum class NumericType : std::int8_t { none, decimal, digit, numeric };
NumericType numericType(char32_t c) noexcept;

// General categories, two letters as Unicode names them.
enum class GeneralCategory : std::int8_t {
  Cn, Lu, Ll, Lt, Lm, Lo, Mn, Me, Mc, Nd, Nl, No, Zs, Zl, Zp, Cc, Cf, Co, Cs,
  Pd, Ps, Pe, Pc, Po, Sm, Sc, Sk, So, Pi, Pf
};
GeneralCategory generalCategory(char32_t c) noexcept;

// White space (White_Space) trimmed from both ends.
std::string_view trimmedWhiteSpace(std::string_view text) noexcept;
// Blanks (space separators, Zs, and the tab) trimmed from both ends; line
// breaks stay.
std::string_view trimmedBlanks(std::string_view text) noexcept;

}  // namespace Kestrel::UnicodeText
