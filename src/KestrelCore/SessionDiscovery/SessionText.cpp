/*
 * Cleans session titles and shortens text by user-perceived characters.
 */
#include "KestrelCore/SessionDiscovery/SessionText.hpp"

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::SessionText {

std::string cleanTitle(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  bool pendingSpace = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = UnicodeText::nextCodePoint(text, i);
    const auto category = UnicodeText::generalCategory(c);
    if (c == U' ' || category == UnicodeText::GeneralCategory::Cc || category == UnicodeText::GeneralCategory::Cf) {
      // Blanks met before any kept character leave pendingSpace false, and a pending space is
      // written only before the next kept character, so both ends come out trimmed: "  a\tb \n"
      // gives "a b".
      pendingSpace = !cleaned.empty();
      continue;
    }
    if (pendingSpace) cleaned += ' ';
    pendingSpace = false;
    if (c == UnicodeText::replacementCharacter) {
      UnicodeText::appendUTF8(cleaned, c);  // ill-formed bytes never travel on
    } else {
      cleaned.append(text, start, i - start);
    }
  }
  return shortened(cleaned, maxTitleLength);
}

std::string shortened(std::string_view text, std::size_t limit) {
  const std::string_view prefix = UnicodeText::graphemePrefix(text, limit + 1);
  // With limit 80, a text of 81 characters fails the count and becomes its first 77 plus "...", 80
  // in all.
  if (prefix.size() == text.size() && UnicodeText::graphemeCount(prefix) <= limit) return std::string(text);
  std::string clipped(UnicodeText::graphemePrefix(text, limit - 3));
  clipped += "...";
  return clipped;
}

}  // namespace Kestrel::SessionText
