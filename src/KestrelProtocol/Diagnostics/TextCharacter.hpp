#pragma once
// The user-perceived characters (extended grapheme clusters) of a text, as
// the scrubber reads them: with their first scalar at hand, and found
// without the break rules wherever the scalars' kinds settle the boundary.

#include <cstddef>
#include <string_view>
#include <vector>

namespace Kestrel {

// One character of a text: its bytes, its first scalar and whether that
// scalar is all of it.
struct TextCharacter {
  std::size_t begin;
  std::size_t end;
  char32_t first;
  bool single;
};

// Appends the characters of `text` (valid UTF-8) in order; they cover it
// exactly, as UnicodeText::graphemeClusters does.
void appendCharacters(std::string_view text, std::vector<TextCharacter>& out);

// Whether a space between these two scalars (0 for none) is a character of
// its own: no prepended sign before it, no mark or joiner after it.
bool spaceStandsAlone(char32_t before, char32_t after);

// Where the characters of one text (valid UTF-8) begin, asked place by
// place, without dividing the whole text: most places are settled by the
// two scalars around them, the others by the break rules over the stretch
// around them, which is kept for the next question. Questions that move
// forward through the text cost one pass over it in all.
class CharacterBoundaries {
 public:
  explicit CharacterBoundaries(std::string_view text) : text_(text) {}

  // Whether a character begins at byte `at` (a scalar's first byte), or
  // the text starts or ends there.
  bool isBoundary(std::size_t at);
  // The first byte of the character that ends at `at` (a boundary after
  // the start).
  std::size_t characterStartBefore(std::size_t at);
  // The scalar at byte `at`, and the one that ends there.
  char32_t scalarAt(std::size_t at) const;
  char32_t scalarBefore(std::size_t at) const;

 private:
  // A stretch divided by the rules: where its characters begin.
  struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::size_t> starts;
    bool holds(std::size_t at) const { return begin < at && at < end; }
  };

  const Stretch& stretchAround(std::size_t at);

  std::string_view text_;
  // The last two stretches divided, the latest first: a search that steps
  // back a little over the border between two asks for each in turn.
  Stretch latest_;
  Stretch earlier_;
};

}  // namespace Kestrel
