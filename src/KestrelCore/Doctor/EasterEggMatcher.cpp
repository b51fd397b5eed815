/*
 * Slides a window of the last phrase-length characters over lowercased input, and reports a match
 * when the window spells the phrase.
 */
#include "KestrelCore/Doctor/EasterEggMatcher.hpp"

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

bool EasterEggMatcher::feed(std::string_view typed) {
  const auto lower = UnicodeText::lowercased(typed);
  for (const auto character : UnicodeText::graphemeClusters(lower)) {
    // Spaces are dropped before buffering, so they never take a place in the window.
    if (character == " ") continue;
    buffer.emplace_back(character);
    if (buffer.size() > phrase.size()) buffer.pop_front();
  }
  if (buffer.size() != phrase.size()) return false;
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    if (buffer[i] != phrase.substr(i, 1)) return false;
  }
  buffer.clear();
  return true;
}

}  // namespace Kestrel
