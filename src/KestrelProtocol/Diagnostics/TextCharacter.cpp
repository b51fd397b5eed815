#include "KestrelProtocol/Diagnostics/TextCharacter.hpp"

#include <unicode/uchar.h>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// The scalar at byte `i` and the byte after it.
struct ScalarAt {
  char32_t scalar;
  std::size_t next;
};

ScalarAt scalarAt(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return {byte, i + 1};
  const char32_t scalar = UnicodeText::nextCodePoint(text, i);
  return {scalar, i};
}

// Between two scalars of these kinds (letters and signs of most scripts,
// controls) there is always a boundary, CR LF aside: no rule joins them.
// Marks, joiners, emoji, Hangul syllables and flags need the rules.
bool breaksAround(char32_t c) {
  if (c < 0x80) return true;
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF: return true;
    default: return false;
  }
}

bool boundaryBetween(char32_t before, char32_t after) {
  return breaksAround(before) && breaksAround(after) && !(before == U'\r' && after == U'\n');
}

}  // namespace

// Most of any text is scalars with a boundary on both sides, known from
// their kinds alone; only the stretches around the others go through ICU's
// rules.
void appendCharacters(std::string_view text, std::vector<TextCharacter>& out) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const ScalarAt first = scalarAt(text, i);
    if (first.next == n || boundaryBetween(first.scalar, scalarAt(text, first.next).scalar)) {
      out.push_back({i, first.next, first.scalar, true});
      i = first.next;
      continue;
    }
    // End the stretch at a known boundary past which a while needs no rules,
    // so that text mixing scripts costs one pass of the rules, not one per
    // accent.
    std::size_t end = first.next;
    char32_t before = first.scalar;
    for (;;) {
      while (end < n) {
        const ScalarAt at = scalarAt(text, end);
        if (boundaryBetween(before, at.scalar)) break;
        before = at.scalar;
        end = at.next;
      }
      std::size_t probe = end;
      char32_t probeBefore = before;
      while (probe < n && probe < end + 32) {
        const ScalarAt at = scalarAt(text, probe);
        if (!boundaryBetween(probeBefore, at.scalar)) break;
        probeBefore = at.scalar;
        probe = at.next;
      }
      if (probe >= n || probe >= end + 32) break;
      end = probe;
      before = probeBefore;
    }
    std::size_t at = i;
    for (std::string_view cluster : UnicodeText::graphemeClusters(text.substr(i, end - i))) {
      std::size_t next = 0;
      const char32_t scalar = UnicodeText::nextCodePoint(cluster, next);
      out.push_back({at, at + cluster.size(), scalar, next == cluster.size()});
      at += cluster.size();
    }
    i = end;
  }
}

}  // namespace Kestrel
