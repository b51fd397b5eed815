#include "KestrelProtocol/Support/FoldedSearch.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "KestrelProtocol/Support/ICUNormalizers.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

char32_t foldedASCII(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// One scalar as compared: case-folded and, when marks are ignored,
// decomposed without its combining marks (a mark alone folds to nothing).
void appendFolded(char32_t c, FoldedNeedle::Marks marks, std::u32string& out) {
  if (c < 0x80) {
    out.push_back(foldedASCII(c));
    return;
  }
  icu::UnicodeString folded(static_cast<UChar32>(c));
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  if (marks == FoldedNeedle::Marks::ignored) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = ICUNormalizers::nfd().normalize(folded, status);
    if (U_SUCCESS(status)) folded = decomposed;
  }
  for (int32_t i = 0; i < folded.length();) {
    const UChar32 s = folded.char32At(i);
    i += U16_LENGTH(s);
    if (marks == FoldedNeedle::Marks::kept || u_charType(s) != U_NON_SPACING_MARK) out.push_back(static_cast<char32_t>(s));
  }
}

// A text folded scalar by scalar, with where each scalar's folded form
// begins, so that a match in the folded text maps back to whole scalars.
struct FoldedScalars {
  std::u32string units;
  std::vector<std::size_t> byteOffset;  // of each scalar, then the text's size
  std::vector<std::size_t> firstUnit;   // of each scalar, then the units' size
  std::vector<std::size_t> owner;       // the scalar of each unit

  FoldedScalars(std::string_view text, FoldedNeedle::Marks marks) {
    units.reserve(text.size());
    byteOffset.reserve(text.size() + 1);
    firstUnit.reserve(text.size() + 1);
    owner.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
      byteOffset.push_back(i);
      firstUnit.push_back(units.size());
      appendFolded(UnicodeText::nextCodePoint(text, i), marks, units);
      owner.resize(units.size(), byteOffset.size() - 1);
    }
    byteOffset.push_back(text.size());
    firstUnit.push_back(units.size());
  }
};

// Knuth-Morris-Pratt over units read one by one: calls `found(first, last)`
// with the units of each occurrence, which returns whether it was taken.
template <class UnitAt, class Found>
void search(std::size_t length, UnitAt unitAt, const std::u32string& needle, const std::vector<std::size_t>& fallback,
            Found found) {
  std::size_t matched = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char32_t unit = unitAt(i);
    while (matched > 0 && unit != needle[matched]) matched = fallback[matched - 1];
    if (unit == needle[matched]) ++matched;
    if (matched < needle.size()) continue;
    matched = found(i + 1 - needle.size(), i) ? 0 : fallback[matched - 1];
  }
}

}  // namespace

FoldedNeedle::FoldedNeedle(std::string_view needle, Marks marks) : marks_(marks) {
  std::size_t i = 0;
  while (i < needle.size()) appendFolded(UnicodeText::nextCodePoint(needle, i), marks, units_);
  ascii_ = std::all_of(units_.begin(), units_.end(), [](char32_t c) { return c < 0x80; });
  fallback_.assign(units_.size(), 0);
  for (std::size_t k = 0, j = 1; j < units_.size(); ++j) {
    while (k > 0 && units_[j] != units_[k]) k = fallback_[k - 1];
    if (units_[j] == units_[k]) ++k;
    fallback_[j] = k;
  }
}

void FoldedNeedle::forEachOccurrence(std::string_view text,
                                     const std::function<bool(std::size_t, std::size_t)>& taken) const {
  if (units_.empty()) return;
  if (UnicodeText::isASCII(text)) {
    // Folding ASCII is lower-casing, and every byte is a scalar; a needle
    // that folds to anything else cannot occur.
    if (!ascii_) return;
    const auto unitAt = [&](std::size_t i) { return foldedASCII(static_cast<unsigned char>(text[i])); };
    search(text.size(), unitAt, units_, fallback_,
           [&](std::size_t first, std::size_t last) { return taken(first, last + 1); });
    return;
  }
  const FoldedScalars folded(text, marks_);
  const std::size_t scalars = folded.byteOffset.size() - 1;
  const auto unitAt = [&](std::size_t i) { return folded.units[i]; };
  search(folded.units.size(), unitAt, units_, fallback_, [&](std::size_t firstUnit, std::size_t lastUnit) {
    const std::size_t firstScalar = folded.owner[firstUnit];
    const std::size_t lastScalar = folded.owner[lastUnit];
    // Only whole scalars match; the marks right after the match go with it.
    if (folded.firstUnit[firstScalar] != firstUnit || folded.firstUnit[lastScalar + 1] != lastUnit + 1) return false;
    std::size_t end = lastScalar + 1;
    while (end < scalars && folded.firstUnit[end + 1] == folded.firstUnit[end]) ++end;
    return taken(folded.byteOffset[firstScalar], folded.byteOffset[end]);
  });
}

}  // namespace Kestrel
