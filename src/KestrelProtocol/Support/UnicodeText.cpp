/*
 * Works on UTF-8 text through ICU. Code points are decoded with ill-formed bytes read as U+FFFD,
 * and text can be scrubbed to valid UTF-8 and NFC-normalized, which gives canonical equality and
 * hashing. Grapheme clusters come from one break iterator kept per thread. Case maps and search
 * folding scrub before calling ICU. Most functions first try an ASCII fast path that needs no ICU
 * tables.
 */
#include "KestrelProtocol/Support/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "KestrelProtocol/Support/ICUNormalizers.hpp"

namespace Kestrel::UnicodeText {
namespace {

// Break iterators are costly to create; each thread keeps one.
icu::BreakIterator& characterBreaks() {
  // The lambda runs on a thread's first call. If it throws, the exception reaches the caller and
  // nothing is stored.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) throw std::runtime_error("ICU has no character break rules");
    return it;
  }();
  return *iterator;
}

// Walks the cluster boundaries of UTF-8 text; calls `onBoundary` with each
// byte offset after the start until it returns false.
template <class Fn>
void forEachClusterEnd(std::string_view text, Fn&& onBoundary) {
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  // The UText reads the UTF-8 bytes natively, so each boundary the iterator reports is a byte
  // offset into `text`.
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not open text");
  icu::BreakIterator& it = characterBreaks();
  it.setText(&ut, status);
  if (U_SUCCESS(status)) {
    // first() sits at offset 0. Each next() gives a later boundary, the last being text.size(), so
    // empty text calls `onBoundary` never.
    it.first();
    for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) {
      if (!onBoundary(static_cast<std::size_t>(b))) break;
    }
  }
  // The iterator keeps a shallow clone of `ut`; it is never read again
  // before the next setText replaces it.
  utext_close(&ut);
  // The status is checked only after utext_close, so the UText is closed on failure too.
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not break text");
}

}  // namespace

bool isASCII(std::string_view text) noexcept {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool isValidUTF8(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // Long texts are checked in 2^30-byte pieces. Each end is pushed past continuation bytes so no
  // sequence is split between pieces.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    // ICU's macros index with 32-bit integers; check long texts in pieces
    // that end on a lead byte.
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = std::min(text.size(), start + (std::size_t{1} << 30));
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      if (!isValidUTF8(text.substr(start, end - start))) return false;
      start = end;
    }
    return true;
  }
  int32_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    // U8_NEXT advances i past the sequence and gives a negative c for an ill-formed one.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

char32_t nextCodePoint(std::string_view text, std::size_t& index) noexcept {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  // Past the end it gives 0 and leaves `index` as it is.
  if (index >= text.size()) return 0;
  if (s[index] < 0x80) return s[index++];
  // Decode within a window so 32-bit indexes suffice for any text length.
  const std::size_t window = std::min<std::size_t>(4, text.size() - index);
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s + index, i, static_cast<int32_t>(window), c);
  index += static_cast<std::size_t>(i);
  // An ill-formed sequence still moves `index` forward by at least one byte, so loops over the
  // text always end.
  return c < 0 ? replacementCharacter : static_cast<char32_t>(c);
}

std::size_t previousCodePointStart(std::string_view text, std::size_t index) noexcept {
  // Steps back over at most three continuation bytes and never below 0. It needs `index` above 0.
  std::size_t start = index - 1;
  while (start > 0 && index - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

void appendUTF8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF become U+FFFD, so the output is always valid UTF-8.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // For example U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string scrubbedUTF8(std::string_view text) {
  if (isValidUTF8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    // Each ill-formed sequence becomes one U+FFFD, and well-formed code points are copied byte for
    // byte. A real U+FFFD also takes this branch and yields the same bytes.
    if (nextCodePoint(text, i) == replacementCharacter) {
      appendUTF8(out, replacementCharacter);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

bool isNFC(std::string_view text) {
  // ASCII text is always in NFC.
  if (isASCII(text)) return true;
  // ICU passes ill-formed bytes over as if normalized; they must count as
  // not normalized so that nfc() always scrubs them, whatever surrounds them.
  if (!isValidUTF8(text)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool normalized = ICUNormalizers::nfc().isNormalizedUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
  return U_SUCCESS(status) && normalized;
}

std::string nfc(std::string_view text) {
  // Otherwise the text is scrubbed before normalizing, so the result is always valid UTF-8 in NFC.
  if (isNFC(text)) return std::string(text);
  const std::string valid = scrubbedUTF8(text);
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  ICUNormalizers::nfc().normalizeUTF8(
      0, icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())), sink, nullptr, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not normalize text");
  return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // ASCII is already NFC, so two different ASCII texts can never be equivalent.
  if (isASCII(a) && isASCII(b)) return false;
  return nfc(a) == nfc(b);
}

std::uint64_t canonicalHash(std::string_view text) {
  // Hashes the NFC form, so texts that canonicallyEqual accepts hash alike. For example
  // precomposed "é" and "e" plus a combining acute hash the same.
  if (isNFC(text)) return std::hash<std::string_view>{}(text);
  const std::string normalized = nfc(text);
  return std::hash<std::string_view>{}(normalized);
}

std::size_t graphemeCount(std::string_view text) {
  if (isASCII(text)) {
    // In ASCII only CR LF joins two characters into one cluster.
    std::size_t count = text.size();
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i] == '\n' && text[i - 1] == '\r') --count;
    }
    return count;
  }
  std::size_t count = 0;
  forEachClusterEnd(text, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string_view graphemePrefix(std::string_view text, std::size_t maxClusters) {
  // Zero clusters gives an empty view at the start of the text.
  if (maxClusters == 0) return text.substr(0, 0);
  if (isASCII(text)) {
    std::size_t clusters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // CR LF is taken as one cluster, so with `maxClusters` 1 the text "\r\nx" gives "\r\n".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (++clusters == maxClusters) return text.substr(0, i + 1);
    }
    return text;
  }
  // If the text has fewer clusters than asked for, `end` stays at its size and the whole text is
  // returned.
  std::size_t end = text.size();
  std::size_t clusters = 0;
  forEachClusterEnd(text, [&](std::size_t boundary) {
    if (++clusters == maxClusters) {
      end = boundary;
      return false;
    }
    return true;
  });
  return text.substr(0, end);
}

std::vector<std::string_view> graphemeClusters(std::string_view text) {
  // The views point into `text`, which must outlive them.
  std::vector<std::string_view> clusters;
  if (isASCII(text)) {
    clusters.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t start = i;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      clusters.push_back(text.substr(start, i + 1 - start));
    }
    return clusters;
  }
  std::size_t start = 0;
  forEachClusterEnd(text, [&](std::size_t boundary) {
    clusters.push_back(text.substr(start, boundary - start));
    start = boundary;
    return true;
  });
  return clusters;
}

namespace {

// Plain ASCII needs no tables: the 26 letters from `from` move to `to`.
std::string asciiCaseMapped(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    // Only the 26 letters starting at `from` move; every other byte is unchanged.
    if (c >= from && c < from + 26) c = static_cast<char>(c - from + to);
  }
  return out;
}

// One of ICU's whole-text case maps over valid UTF-8, with the root locale.
template <class Map>
std::string caseMapped(std::string_view text, Map map, const char* failure) {
  // Scrubbed first, so ICU only ever sees valid UTF-8; ill-formed bytes come out as U+FFFD.
  const std::string valid = scrubbedUTF8(text);
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  map(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())), sink, status);
  if (U_FAILURE(status)) throw std::runtime_error(failure);
  return out;
}

}  // namespace

std::string lowercased(std::string_view text) {
  if (isASCII(text)) return asciiCaseMapped(text, 'A', 'a');
  return caseMapped(
      text,
      [](icu::StringPiece valid, icu::StringByteSink<std::string>& sink, UErrorCode& status) {
        // The "" locale is the root locale, with no edits recorded.
        icu::CaseMap::utf8ToLower("", 0, valid, sink, nullptr, status);
      },
      "ICU could not lower-case text");
}

std::string uppercased(std::string_view text) {
  if (isASCII(text)) return asciiCaseMapped(text, 'a', 'A');
  return caseMapped(
      text,
      [](icu::StringPiece valid, icu::StringByteSink<std::string>& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToUpper("", 0, valid, sink, nullptr, status);
      },
      "ICU could not upper-case text");
}

std::string searchFolded(std::string_view text) {
  // Plain ASCII has neither marks nor width forms.
  if (isASCII(text)) return lowercased(text);
  // Folding runs in order: width forms go through NFKC, then case folding, then NFD, then
  // non-spacing marks are dropped, then NFC recomposes. For example "É" folds to "é", decomposes
  // to "e" plus a mark, and ends as "e".
  const icu::Normalizer2& decomposition = ICUNormalizers::nfd();
  const icu::Normalizer2& compatibility = ICUNormalizers::nfkc();
  icu::UnicodeString widthFolded;
  for (std::size_t index = 0; index < text.size();) {
    const char32_t c = nextCodePoint(text, index);
    // Only the ideographic space and the half-width and full-width block are width-folded. Other
    // compatibility characters, such as ligatures, stay as they are.
    if (c == 0x3000 || (c >= 0xFF00 && c <= 0xFFEF)) {
      icu::UnicodeString mapped;
      UErrorCode status = U_ZERO_ERROR;
      compatibility.normalize(icu::UnicodeString(static_cast<UChar32>(c)), mapped, status);
      // If normalizing fails, the code point is kept as it is.
      widthFolded.append(U_SUCCESS(status) ? mapped : icu::UnicodeString(static_cast<UChar32>(c)));
    } else {
      widthFolded.append(static_cast<UChar32>(c));
    }
  }
  widthFolded.foldCase(U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString decomposed = decomposition.normalize(widthFolded, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not decompose text");
  icu::UnicodeString marksDropped;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    // Only category Mn is dropped; spacing and enclosing marks stay.
    if (u_charType(c) != U_NON_SPACING_MARK) marksDropped.append(c);
    // U16_LENGTH steps over one UTF-16 unit, or two for a surrogate pair.
    i += U16_LENGTH(c);
  }
  // `status` is still U_ZERO_ERROR here, because any failure above already threw.
  const icu::UnicodeString composed = ICUNormalizers::nfc().normalize(marksDropped, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not compose text");
  std::string out;
  composed.toUTF8String(out);
  return out;
}

std::string caseFolded(std::string_view text) {
  // In ASCII, folding is lower-casing.
  if (isASCII(text)) return lowercased(text);
  return caseMapped(
      text,
      [](icu::StringPiece valid, icu::StringByteSink<std::string>& sink, UErrorCode& status) {
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, valid, sink, nullptr, status);
      },
      "ICU could not fold text");
}

// This is the Unicode White_Space property, which includes the line ends.
bool isWhiteSpace(char32_t c) noexcept { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// This is the Zs category alone: line and paragraph separators and controls are not in it.
bool isSpaceSeparator(char32_t c) noexcept {
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isAlphabetic(char32_t c) noexcept {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

NumericType numericType(char32_t c) noexcept {
  // Any value other than these three, including none, maps to NumericType::none.
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL: return NumericType::decimal;
    case U_NT_DIGIT: return NumericType::digit;
    case U_NT_NUMERIC: return NumericType::numeric;
    default: return NumericType::none;
  }
}

bool isNumeric(char32_t c) noexcept { return numericType(c) != NumericType::none; }

GeneralCategory generalCategory(char32_t c) noexcept {
  // ICU's UCharCategory numbering is the order of the enumeration above.
  return static_cast<GeneralCategory>(u_charType(static_cast<UChar32>(c)));
}

namespace {

template <class Predicate>
std::string_view trimmedWhere(std::string_view text, Predicate trims) noexcept {
  // The front is trimmed by decoding code points forward while `trims` accepts them. Ill-formed
  // bytes decode as U+FFFD, which stops the loop unless the predicate accepts U+FFFD.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!trims(nextCodePoint(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80 && end - lead < 4) --lead;
    std::size_t probe = lead;
    const char32_t c = nextCodePoint(text, probe);
    // If the bytes from `lead` do not decode to exactly one code point ending at `end`, as with a
    // stray continuation byte, trimming stops there.
    if (probe != end || !trims(c)) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

}  // namespace

std::string_view trimmedWhiteSpace(std::string_view text) noexcept { return trimmedWhere(text, isWhiteSpace); }

// Trims tabs and space separators only, so line ends at either edge stay.
std::string_view trimmedBlanks(std::string_view text) noexcept {
  return trimmedWhere(text, [](char32_t c) { return c == U'\t' || isSpaceSeparator(c); });
}

}  // namespace Kestrel::UnicodeText
