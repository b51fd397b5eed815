/*
 * Trims by whole code points. trimmedBy decodes each scalar in turn and remembers the byte start
 * of the first kept scalar and the byte end of the last, so a cut never lands inside one; the
 * public functions differ only in the predicate.
 */
#include "KestrelCore/Voice/VoiceText.hpp"

#include <algorithm>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::VoiceText {
namespace {

std::string_view trimmedBy(std::string_view text, bool (*isTrimmed)(char32_t)) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t at = index;
    if (!isTrimmed(UnicodeText::nextCodePoint(text, index))) {
      begin = std::min(begin, at);
      end = index;
    }
  }
  // Nothing kept leaves begin at size and end at 0, giving an empty view; "  ab " gives begin 2,
  // end 4, "ab".
  return begin >= end ? std::string_view() : text.substr(begin, end - begin);
}

bool isWhiteSpaceOrLineBreak(char32_t c) { return UnicodeText::isWhiteSpace(c); }
bool isSpaceOrTab(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

std::string_view trimmed(std::string_view text) { return trimmedBy(text, isWhiteSpaceOrLineBreak); }
std::string_view trimmedOfSpacesAndTabs(std::string_view text) { return trimmedBy(text, isSpaceOrTab); }

}  // namespace Kestrel::VoiceText
