#include "KestrelProtocol/Diagnostics/TextCharacter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::TextCharacterTests {
namespace {

// Text that mixes plain scalars with every kind the break rules join:
// marks, joiners, emoji and their modifiers, flags, Hangul jamo, prepended
// signs, CR LF.
std::vector<std::string> mixedTexts() {
  const std::vector<std::string> pieces = {
      "a",  "Z",          " ",           "\r",          "\n",          "\t",     "\u00E9",    "\u0301",
      "\u200D", "\u200C", "\U0001F44D",  "\U0001F3FD",  "\U0001F469",  "\u2764", "\uFE0F",    "\U0001F1EB",
      "\U0001F1F7", "\u1100", "\u1161",  "\u11A8",      "\uAC00",      "\u0600", "\u0915",    "\u094D",
      "\u093F", "\u0E33", "\u6771",      "\u2026",      "\u00AD",      "\u0085", "\uFFFD",    "'"};
  std::mt19937 random(17);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 24);
  std::vector<std::string> texts;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
    texts.push_back(std::move(text));
  }
  return texts;
}

// The shortcut around the break rules gives what the rules give.
TEST(TextCharacter, MatchTheBreakRules) {
  for (const std::string& text : mixedTexts()) {
    std::vector<TextCharacter> characters;
    appendCharacters(text, characters);
    const std::vector<std::string_view> clusters = UnicodeText::graphemeClusters(text);
    ASSERT_EQ(characters.size(), clusters.size()) << text;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
      const TextCharacter& c = characters[i];
      ASSERT_EQ(text.substr(c.begin, c.end - c.begin), clusters[i]) << text;
      std::size_t next = 0;
      ASSERT_EQ(c.first, UnicodeText::nextCodePoint(clusters[i], next)) << text;
      ASSERT_EQ(c.single, next == clusters[i].size()) << text;
    }
  }
}

// Asked place by place, forward as the scrubber asks, the boundaries are
// those of the whole division.
TEST(TextCharacter, BoundariesAskedPlaceByPlace) {
  for (const std::string& text : mixedTexts()) {
    std::vector<TextCharacter> characters;
    appendCharacters(text, characters);
    std::vector<std::size_t> starts;
    for (const TextCharacter& c : characters) starts.push_back(c.begin);
    CharacterBoundaries boundaries(text);
    std::size_t character = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
      if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
      const bool expected = at == text.size() || std::find(starts.begin(), starts.end(), at) != starts.end();
      ASSERT_EQ(boundaries.isBoundary(at), expected) << text << " at " << at;
      if (expected && at > 0) {
        ASSERT_EQ(boundaries.characterStartBefore(at), starts[character]) << text << " at " << at;
        ++character;
      }
    }
  }
}

}  // namespace
}  // namespace Kestrel::TextCharacterTests
