/*
 * Keeps each code point alone by its general category, letters, marks and numbers, and drops
 * punctuation, symbols, separators and controls. adbKey lower-cases before filtering, so two keys
 * differ only in kept characters.
 */
#include "KestrelCore/TicketStore/EmbeddedDeviceRules.hpp"

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::EmbeddedDeviceRules {
namespace {

bool isLetterMarkOrNumber(char32_t c) {
  using Category = UnicodeText::GeneralCategory;
  switch (UnicodeText::generalCategory(c)) {
    case Category::Lu: case Category::Ll: case Category::Lt: case Category::Lm: case Category::Lo:
    case Category::Mn: case Category::Me: case Category::Mc:
    case Category::Nd: case Category::Nl: case Category::No:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string filtered(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Ill-formed bytes read as U+FFFD, a symbol, and so never reach the result.
  std::size_t index = 0;
  while (index < text.size()) {
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    // Unlike a cluster-based key, each code point is judged by itself, so a mark that follows
    // dropped punctuation is still kept.
    if (isLetterMarkOrNumber(c)) UnicodeText::appendUTF8(out, c);
  }
  return out;
}

std::string adbKey(std::string_view text) { return filtered(UnicodeText::lowercased(text)); }

}  // namespace Kestrel::EmbeddedDeviceRules
