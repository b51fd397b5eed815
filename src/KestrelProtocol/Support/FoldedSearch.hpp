#pragma once
// A needle found in texts ignoring case (full case folding, so that "Straße"
// meets "STRASSE") and, when asked, diacritics (the nonspacing marks of the
// canonical decomposition), scalar by scalar. The needle is folded once; each
// text is read in one pass (Knuth-Morris-Pratt), so the time taken grows with
// the text and the needle, never with their product.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class FoldedNeedle {
 public:
  enum class Marks { kept, ignored };

  FoldedNeedle(std::string_view needle, Marks marks);

  // A needle that folds to nothing is found nowhere.
  bool empty() const { return units_.empty(); }

  // Calls `taken(begin, end)` with the bytes of each occurrence in `text`
  // (valid UTF-8), leftmost first: whole scalars, and where marks are ignored
  // the marks right after it too. `taken` says whether it takes the
  // occurrence; the search goes on after one taken, and overlapping it
  // otherwise.
  void forEachOccurrence(std::string_view text, const std::function<bool(std::size_t, std::size_t)>& taken) const;

 private:
  std::u32string units_;
  std::vector<std::size_t> fallback_;  // Knuth-Morris-Pratt's table
  Marks marks_;
  bool ascii_;
};

}  // namespace Kestrel
