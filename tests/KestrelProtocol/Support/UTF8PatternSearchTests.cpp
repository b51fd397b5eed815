#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::UTF8PatternSearchTests {
namespace {

enum Pattern : std::size_t { word, boundedWord, indentedKey };

icu::RegexMatcher& matcher(Pattern pattern) {
  static const CompiledPatterns& set = CompiledPatterns::make(
      std::array<std::string_view, 3>{R"(\w+)", R"(\b\w+\b)", R"((?m)^\s+key:\s*(\w+)$)"});
  thread_local CompiledPatterns::Matchers matchers(set);
  return matchers[pattern];
}

// A search handed places by its caller reads only there, with byte offsets,
// and sees the text around for \b.
TEST(UTF8PatternSearch, SearchesWithinTheBytesItIsGiven) {
  const std::string text = "\u00E9t\u00E9 abc def";
  UTF8PatternSearch search(matcher(boundedWord), text);
  EXPECT_FALSE(search.matchesAt(6, 8));  // "ab" of "abc": no word ends there
  EXPECT_TRUE(search.matchesAt(6, 9));
  EXPECT_EQ(text.substr(search.begin(), search.end() - search.begin()), "abc");
  EXPECT_TRUE(search.findIn(7, text.size()));  // "bc" starts no word either
  EXPECT_EQ(search.begin(), 10u);
  UTF8PatternSearch words(matcher(word), text);
  EXPECT_TRUE(words.matchesAt(7, 8));
  EXPECT_EQ(words.end(), 8u);
}

TEST(UTF8PatternSearch, IndentedKeysAreFoundAsTheWholeSearchFindsThem) {
  for (const auto& [text, found] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"a:\n  key: x", true},
           {"  key: x", true},
           {"\n\n \r\n\t key: yes\n", true},
           {"a: b key: x", false},  // no line start before it
           {"a:\nkey: x", false},   // no white space after the line start
           {"a:\n  key: x y\n  key: z", true},
           {"a:\n  key: x y", false},
           {"a\r\n key: x", true},
       }) {
    EXPECT_EQ(UTF8PatternSearch::containsIndented(matcher(indentedKey), text, "key:"), found) << text;
    EXPECT_EQ(UTF8PatternSearch::contains(matcher(indentedKey), text), found) << text;
  }
  // Blank lines by the hundred thousand, which a search from each line start
  // would read to the end from each.
  const std::string blank = TestSupport::longRun("\n", "a:", " key: x y");
  EXPECT_LT(TestSupport::timeTaken([&] { UTF8PatternSearch::containsIndented(matcher(indentedKey), blank, "key:"); }),
            TestSupport::longInputBound);
}

}  // namespace
}  // namespace Kestrel::UTF8PatternSearchTests
