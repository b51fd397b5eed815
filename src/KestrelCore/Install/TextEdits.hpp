#pragma once
// Byte-exact edits of one file: each a replacement of a byte range of the
// original UTF-8 bytes, all applied at once, so that nothing outside the
// edited ranges moves.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

struct TextEdits {
  struct Edit {
    std::size_t start = 0;  // first byte replaced, in the original text
    std::size_t end = 0;    // just past the last; equal to start for an insertion
    std::string text;
    std::size_t seq = 0;  // how many edits the list held when this one was added
    std::string tie;      // orders edits at one start
  };

  std::vector<Edit> edits;  // in adding order

  // 0 <= start <= end <= the size of the text they will apply to.
  void add(std::size_t start, std::size_t end, std::string text, std::string tie = {});

  // The edited text. At one start, edits stand in ascending order of `tie`,
  // then of adding; an edit may touch its neighbour but not overlap it.
  // Throws InstallerError::parse("overlapping edits at byte N") with the
  // lower edit's start. Bytes an edit split read as U+FFFD.
  std::string apply(std::string_view original) const;
};

}  // namespace Kestrel
