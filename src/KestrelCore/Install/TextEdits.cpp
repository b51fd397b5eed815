/*
 * Applies a list of byte-range replacements to one original text in a single pass. It first sorts
 * the edits back to front and rejects any pair that overlaps. add numbers each edit by its adding
 * position, so edits that share a start and a tie still sort in a fixed order.
 */
#include "KestrelCore/Install/TextEdits.hpp"

#include <algorithm>
#include <limits>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

void TextEdits::add(std::size_t start, std::size_t end, std::string text, std::string tie) {
  // seq is the list size before the push, so the first edit gets 0 and each later one the next
  // number.
  edits.push_back({start, end, std::move(text), edits.size(), std::move(tie)});
}

std::string TextEdits::apply(std::string_view original) const {
  // Checked back to front, as if each edit were applied to the text the later
  // ones left; then the result is built in one pass from the front.
  std::vector<const Edit*> order;
  order.reserve(edits.size());
  for (const Edit& edit : edits) order.push_back(&edit);
  // The sort is descending by start, then tie, then seq; walked in reverse, it gives ascending tie
  // and then adding order at one start.
  std::sort(order.begin(), order.end(), [](const Edit* a, const Edit* b) {
    if (a->start != b->start) return a->start > b->start;
    if (a->tie != b->tie) return a->tie > b->tie;
    return a->seq > b->seq;
  });
  std::size_t previousStart = std::numeric_limits<std::size_t>::max();
  std::size_t length = original.size();
  for (const Edit* edit : order) {
    // Edits come highest start first, so an edit overlaps when its end passes the start of the
    // edit above it. An end equal to that start only touches it. Example: with [4,6) and [2,5),
    // previousStart becomes 4, then 5 > 4 throws with byte 2.
    if (edit->end > previousStart) {
      throw InstallerError::parse("overlapping edits at byte " + std::to_string(edit->start));
    }
    previousStart = edit->start;
    // The final size, used only to reserve: each edit drops end - start bytes and adds its text.
    length = length - (edit->end - edit->start) + edit->text.size();
  }
  std::string result;
  result.reserve(length);
  std::size_t copied = 0;
  for (auto edit = order.rbegin(); edit != order.rend(); ++edit) {
    result.append(original.substr(copied, (*edit)->start - copied));
    result += (*edit)->text;
    copied = (*edit)->end;
  }
  result.append(original.substr(std::min(copied, original.size())));
  if (!UnicodeText::isValidUTF8(result)) return UnicodeText::scrubbedUTF8(result);
  return result;
}

}  // namespace Kestrel
