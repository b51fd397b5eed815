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

}  // namespace Kestrel
