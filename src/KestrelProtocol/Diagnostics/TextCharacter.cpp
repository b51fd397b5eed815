#include "KestrelProtocol/Diagnostics/TextCharacter.hpp"

#include <unicode/uchar.h>

#include <algorithm>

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

bool spaceStandsAlone(char32_t before, char32_t after) {
  if (before >= 0x80 &&
      u_getIntPropertyValue(static_cast<UChar32>(before), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) {
    return false;
  }
  if (after < 0x80) return true;
  switch (u_getIntPropertyValue(static_cast<UChar32>(after), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK: return false;
    default: return true;
  }
}

char32_t CharacterBoundaries::scalarAt(std::size_t at) const { return Kestrel::scalarAt(text_, at).scalar; }

char32_t CharacterBoundaries::scalarBefore(std::size_t at) const {
  return Kestrel::scalarAt(text_, UnicodeText::previousCodePointStart(text_, at)).scalar;
}

bool CharacterBoundaries::isBoundary(std::size_t at) {
  if (at == 0 || at >= text_.size()) return true;
  const auto byteBefore = static_cast<unsigned char>(text_[at - 1]);
  const auto byteAt = static_cast<unsigned char>(text_[at]);
  if (byteBefore < 0x80 && byteAt < 0x80) return byteBefore != '\r' || byteAt != '\n';
  const char32_t before = scalarBefore(at);
  const char32_t after = scalarAt(at);
  if (boundaryBetween(before, after)) return true;
  const Stretch& stretch = stretchAround(at);
  return std::binary_search(stretch.starts.begin(), stretch.starts.end(), at);
}

std::size_t CharacterBoundaries::characterStartBefore(std::size_t at) {
  std::size_t start = UnicodeText::previousCodePointStart(text_, at);
  while (!isBoundary(start)) start = UnicodeText::previousCodePointStart(text_, start);
  return start;
}

// From the nearest places on either side where the scalars alone settle a
// boundary: the rules read nothing across those.
const CharacterBoundaries::Stretch& CharacterBoundaries::stretchAround(std::size_t at) {
  if (latest_.holds(at)) return latest_;
  std::swap(latest_, earlier_);
  if (latest_.holds(at)) return latest_;
  std::size_t begin = at;
  while (begin > 0) {
    const std::size_t previous = UnicodeText::previousCodePointStart(text_, begin);
    if (boundaryBetween(Kestrel::scalarAt(text_, previous).scalar, Kestrel::scalarAt(text_, begin).scalar)) break;
    begin = previous;
  }
  std::size_t end = at;
  while (end < text_.size()) {
    const ScalarAt here = Kestrel::scalarAt(text_, end);
    end = here.next;
    if (end >= text_.size() || boundaryBetween(here.scalar, Kestrel::scalarAt(text_, end).scalar)) break;
  }
  std::vector<TextCharacter> characters;
  appendCharacters(text_.substr(begin, end - begin), characters);
  latest_.starts.clear();
  for (const TextCharacter& c : characters) latest_.starts.push_back(begin + c.begin);
  latest_.begin = begin;
  latest_.end = end;
  return latest_;
}

}  // namespace Kestrel
